#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirel::scene {

// The text form of a local file location in use-case requests: "file://" and the percent-encoded
// absolute path.
namespace SceneFileURL {

// Every byte but letters, digits, "-", ".", "_", "~" and "/" written as "%XX".
std::string text(const std::filesystem::path& path);
// The path of a "file://" URL (host empty or "localhost"); an empty path for any other text, a
// bad escape or a NUL, which the use cases then refuse as no local file.
std::filesystem::path path(std::string_view text);
// The path lexically normalised (dot segments resolved), without a trailing "/".
std::filesystem::path standardized(const std::filesystem::path& path);
// Absolute, not empty and at most `maximumBytes` bytes long.
bool isLocalFile(const std::filesystem::path& path, std::size_t maximumBytes = 4096);

}  // namespace SceneFileURL

}  // namespace mirel::scene
