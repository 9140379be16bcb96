#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {

// The outcome of an environment update, stored in its receipt.
struct UpdateSceneEnvironmentResult {
    static constexpr const char* kChangedEntityID = "scene_environment";

    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    // ["scene_environment"] when changed, else empty.
    std::vector<std::string> changedEntityIDs;
    std::chrono::system_clock::time_point updatedAt;
    // As read back from the committed document.
    SceneEnvironmentSettings settings;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneEnvironmentResult&,
                           const UpdateSceneEnvironmentResult&) = default;

    // Every key required but "warnings" (missing or null: empty). Throws JSONDecodingFailure.
    static UpdateSceneEnvironmentResult fromJSON(const JSONValue& value,
                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
