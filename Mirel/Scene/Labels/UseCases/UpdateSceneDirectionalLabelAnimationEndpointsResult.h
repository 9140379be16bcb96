#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"

namespace mirel::scene {

// The outcome of a label endpoint update, stored in its receipt.
struct UpdateSceneDirectionalLabelAnimationEndpointsResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    // The camera named by the first update.
    std::string targetCameraID;
    // The distinct clip identifiers of the updates, ascending; listed even when nothing changed.
    std::vector<std::string> updatedClipIDs;
    // The validated updates, in request order.
    std::vector<SceneDirectionalLabelAnimationEndpointUpdate> updates;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneDirectionalLabelAnimationEndpointsResult&,
                           const UpdateSceneDirectionalLabelAnimationEndpointsResult&) = default;

    // Every key required but "warnings" (missing or null: empty). Throws JSONDecodingFailure.
    static UpdateSceneDirectionalLabelAnimationEndpointsResult fromJSON(
        const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
