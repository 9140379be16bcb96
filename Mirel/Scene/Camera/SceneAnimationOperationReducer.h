#pragma once

#include <cstddef>
#include <vector>

#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneCameraAnimationClip;

// The camera clip operations that take more than one validator call: creating clips (growing the
// timeline to hold them) and replacing clip endpoint states. Both are pure: they return a new
// document or throw, leaving the caller's document untouched.
namespace SceneAnimationOperationReducer {

inline constexpr std::size_t kMaximumClipsPerCreation = 64;

// Grows the canvas duration to the larger of its current value, `minimumCanvasDuration` and the
// latest clip end (never shrinks it), validates that canvas, then validates each clip for creation
// against the document holding the clips before it and stores its canonical form, in list order.
// Throws SceneDomainFailure: a non-finite minimum, an empty list or more than 64 clips, and the
// canvas and clip validators' failures.
SceneDocument create(const std::vector<SceneCameraAnimationClip>& clips,
                     double minimumCanvasDuration, const SceneDocument& document);

// Replaces the start or end states of one or two clips of one camera. The updates are checked by
// SceneCameraAnimationEndpointUpdateValidator; each clip must exist and target the camera; a
// keyframed clip's keyframes follow its new endpoint states (each clip synchronised once, with the
// states both of its ends had before); every changed clip is validated against the input document
// and written back in the order the updates first name it. Throws SceneDomainFailure.
SceneDocument updateEndpoints(const std::vector<SceneCameraAnimationEndpointUpdate>& updates,
                              const SceneDocument& document);

}  // namespace SceneAnimationOperationReducer

}  // namespace mirel::scene
