#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {

// The outward view of a project audio asset record that import and install results carry: what
// the file is and where it came from, without its path, operation or revisions.
struct SceneAudioAssetSummary {
    std::string id;
    SceneAudioAssetOrigin origin = SceneAudioAssetOrigin::importedFile;
    std::string displayName;
    std::optional<std::string> catalogID;
    std::string contentTypeIdentifier;
    std::int64_t byteCount = 0;
    double durationSeconds = 0;
    std::string sha256;

    friend bool operator==(const SceneAudioAssetSummary&, const SceneAudioAssetSummary&) = default;

    static SceneAudioAssetSummary of(const SceneAudioAssetRecord& record);

    // The field names as keys, "catalogID" left out when absent, every other key required.
    // Throws JSONDecodingFailure.
    static SceneAudioAssetSummary fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
