#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationEndpointUpdate.h"

namespace mirel::scene {

struct SceneDocument;

// Applies articulation endpoint updates to a document.
namespace SceneDeviceArticulationAnimationOperationReducer {

// Changes the start or end values of one or two clips of one articulation that meet at one
// timeline time. An end value also becomes the last keyframe's value. Only "startValue",
// "endValue" and the last keyframe's "value" of each stored clip change; every other stored key
// stays. Returns the new document; throws SceneDomainFailure and leaves nothing half written.
SceneDocument updateEndpoints(
    const std::string& expectedDeviceID,
    const std::vector<SceneDeviceArticulationAnimationEndpointUpdate>& updates,
    const SceneDocument& document);

}  // namespace SceneDeviceArticulationAnimationOperationReducer

}  // namespace mirel::scene
