#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetSummary.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Make a local audio file the project's background audio; the intent of its transaction.
struct ImportSceneAudioRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::filesystem::path sourceURL;
    // When absent, the file name without its extension.
    std::optional<std::string> displayName;
    double volume = 1;
    bool muted = false;

    friend bool operator==(const ImportSceneAudioRequest&,
                           const ImportSceneAudioRequest&) = default;

    // The field names as keys, "sourceURL" as a file URL, "displayName" left out when absent;
    // every other key required. Throws JSONDecodingFailure.
    static ImportSceneAudioRequest fromJSON(const JSONValue& value,
                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct ImportSceneAudioResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    SceneAudioTrack track;
    SceneAudioAssetSummary asset;
    std::int64_t importedByteCount = 0;
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ImportSceneAudioResult&, const ImportSceneAudioResult&) = default;

    // The field names as keys, all required. Throws JSONDecodingFailure.
    static ImportSceneAudioResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Install one catalog track (bundled music or the user's audio folder) as the project's
// background audio; the intent of its transaction.
struct InstallBackgroundAudioRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string audioID;
    double volume = 1;
    bool muted = false;

    friend bool operator==(const InstallBackgroundAudioRequest&,
                           const InstallBackgroundAudioRequest&) = default;

    // The field names as keys in this order, all required. Throws JSONDecodingFailure.
    static InstallBackgroundAudioRequest fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct InstallBackgroundAudioResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    std::string audioID;
    SceneAudioTrack track;
    SceneAudioAssetSummary asset;
    std::int64_t importedByteCount = 0;
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const InstallBackgroundAudioResult&,
                           const InstallBackgroundAudioResult&) = default;

    // The field names as keys in this order, all required. Throws JSONDecodingFailure.
    static InstallBackgroundAudioResult fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

using InstallBundledBackgroundAudioRequest = InstallBackgroundAudioRequest;
using InstallBundledBackgroundAudioResult = InstallBackgroundAudioResult;
using InstallUserBackgroundAudioRequest = InstallBackgroundAudioRequest;
using InstallUserBackgroundAudioResult = InstallBackgroundAudioResult;

}  // namespace mirel::scene
