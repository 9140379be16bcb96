#pragma once

#include <cstddef>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Where the directional labels should stand at one end of one camera clip.
struct SceneDirectionalLabelAnimationEndpointUpdate {
    std::string clipID;
    std::string targetCameraID;
    SceneCameraAnimationEndpoint endpoint = SceneCameraAnimationEndpoint::start;
    SceneDirectionalLabelPosition labelsPosition;

    friend bool operator==(const SceneDirectionalLabelAnimationEndpointUpdate&,
                           const SceneDirectionalLabelAnimationEndpointUpdate&) = default;
    std::size_t hash() const;
    // Every key required. Throws JSONDecodingFailure.
    static SceneDirectionalLabelAnimationEndpointUpdate fromJSON(const JSONValue& value,
                                                                 const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
