#pragma once

#include <filesystem>
#include <optional>

namespace mirel::catalog {

// The user's private background-audio folder: "Background Audio" in the application's data
// folder. Private means a real directory (no symbolic link on its path), owned by the effective
// user, without permission bits for group or others. Every refusal throws the library's
// `unavailable` failure.
namespace UserBackgroundAudioLibraryDirectory {

std::filesystem::path defaultDirectory();
// Creates the folder when it is missing (mode 0700; for the default folder also the data folder
// above it) and tightens an existing folder of the user to 0700. A non-default folder's parent
// must exist. Returns the normalised path.
std::filesystem::path prepare(const std::filesystem::path& directory);
// The normalised path of an existing private folder, or none when nothing is there. Never
// creates or repairs anything.
std::optional<std::filesystem::path> existingPrivateDirectory(
    const std::filesystem::path& directory);

}  // namespace UserBackgroundAudioLibraryDirectory

}  // namespace mirel::catalog
