#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirel::scene {

class JSONValue;

// One track of the user's background-audio folder as callers see it.
struct UserBackgroundAudioSummary {
    std::string id;  // "user_audio_" and 40 lower-case hexadecimal digits
    std::string title;
    double durationSeconds = 0;
    std::string contentTypeIdentifier;
    std::int64_t byteCount = 0;

    bool operator==(const UserBackgroundAudioSummary&) const = default;
};

// JSON form keyed by the field names, every key required; decoding throws JSONDecodingFailure.
JSONValue toJSON(const UserBackgroundAudioSummary& summary);
UserBackgroundAudioSummary decodeUserBackgroundAudioSummary(const JSONValue& value);

// One track as the scanner found it, and what a lookup by identifier returns.
struct UserBackgroundAudioLibraryResource {
    UserBackgroundAudioSummary summary;
    std::filesystem::path sourceURL;

    bool operator==(const UserBackgroundAudioLibraryResource&) const = default;
};
using UserBackgroundAudioDescriptor = UserBackgroundAudioLibraryResource;

// The summaries of one scan in listing order.
struct UserBackgroundAudioLibrarySnapshot {
    std::vector<UserBackgroundAudioSummary> audio;

    bool operator==(const UserBackgroundAudioLibrarySnapshot&) const = default;
};

}  // namespace mirel::scene
