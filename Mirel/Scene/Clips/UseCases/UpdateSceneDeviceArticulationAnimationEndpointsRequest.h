#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// One or two endpoints of one articulation of one device to set, all on one timeline time.
struct UpdateSceneDeviceArticulationAnimationEndpointsRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string expectedDeviceID;
    std::vector<SceneDeviceArticulationAnimationEndpointUpdate> updates;

    friend bool operator==(const UpdateSceneDeviceArticulationAnimationEndpointsRequest&,
                           const UpdateSceneDeviceArticulationAnimationEndpointsRequest&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceArticulationAnimationEndpointsRequest fromJSON(
        const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
