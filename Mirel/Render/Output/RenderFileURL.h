#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::render {

// File URLs as the render records store them: "file://" and a percent-encoded absolute path.
namespace RenderFileURL {
// The URL of an absolute path, with a trailing "/" when `isDirectory`.
std::string fromPath(const std::filesystem::path& path, bool isDirectory = false);
// The absolute path of a "file://" URL (host empty or "localhost"), lexically normalised and
// without a trailing "/"; nothing for any other text, a relative path, a bad escape or a NUL.
std::optional<std::filesystem::path> toPath(std::string_view url);
// The path lexically normalised, without a trailing "/" (except for the root).
std::filesystem::path standardizedPath(const std::filesystem::path& path);
// Whether two URLs name the same path after standardisation. False when either is no file URL.
bool sameLocation(std::string_view lhs, std::string_view rhs);
}  // namespace RenderFileURL

}  // namespace mirel::render
