#pragma once

#include <vector>

#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::scene {

// Checks a set of camera endpoint updates on their own, before anything is looked up in a document.
namespace SceneCameraAnimationEndpointUpdateValidator {

// The updates in the same order with every `settings` validated. One or two updates, all for one
// camera, each clip end at most once, each state belonging to its target camera. Throws
// SceneDomainFailure (invalid_animation_clip, retryable) and passes on the camera settings
// validator's failures.
std::vector<SceneCameraAnimationEndpointUpdate> validated(
    const std::vector<SceneCameraAnimationEndpointUpdate>& updates);

}  // namespace SceneCameraAnimationEndpointUpdateValidator

}  // namespace mirel::scene
