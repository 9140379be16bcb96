#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

// The committed endpoints: the transaction's revision step, the clips touched (sorted) and every
// update with the value read back from the committed document.
struct UpdateSceneDeviceArticulationAnimationEndpointsResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    std::string expectedDeviceID;
    std::string targetInstanceID;
    std::string articulationID;
    std::vector<std::string> updatedClipIDs;
    std::vector<SceneDeviceArticulationAnimationEndpointUpdate> updates;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const UpdateSceneDeviceArticulationAnimationEndpointsResult&,
                           const UpdateSceneDeviceArticulationAnimationEndpointsResult&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceArticulationAnimationEndpointsResult fromJSON(
        const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
