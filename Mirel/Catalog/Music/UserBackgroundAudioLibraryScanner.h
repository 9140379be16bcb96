#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Audio/UserBackgroundAudioLibraryRecords.h"

namespace mirel::scene {
class ValidatedUserBackgroundAudioIndex;
}

namespace mirel::catalog {

// Scans the user's background-audio folder afresh: every visible entry directly inside it is
// probed (a regular file with an audio extension, exactly one audio stream, no video, a duration
// of 1 ms to a day and a first block that decodes); entries that fail are left out silently.
namespace UserBackgroundAudioLibraryScanner {

inline constexpr std::size_t kMaximumVisibleItems = 512;

// A missing folder is an empty library. Throws the library's `unavailable` (folder not private,
// unreadable), `tooLarge` (more than 512 visible entries or 128 tracks) or `integrity` failures,
// or support::OperationCancelled.
scene::ValidatedUserBackgroundAudioIndex scan(const std::filesystem::path& directory,
                                              std::stop_token stop = {});
// The track of one entry of `directory`, or none when it is not usable audio.
std::optional<scene::UserBackgroundAudioLibraryResource> resource(
    const std::filesystem::path& entry, const std::filesystem::path& directory,
    std::stop_token stop = {});
// "user_audio_" and the first 20 bytes of SHA-256("mirel.user-background-audio.v1" U+001F name).
std::string stableAudioID(std::string_view fileName);
// The decoded duration in seconds, or none when the file is not single-stream decodable audio.
std::optional<double> decodedDuration(const std::filesystem::path& file, std::stop_token stop = {});

}  // namespace UserBackgroundAudioLibraryScanner

}  // namespace mirel::catalog
