#pragma once

#include <optional>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::scene {

struct SceneCameraAnimationClip;

// Keeps a keyframed camera clip's inner states in step after its endpoint states were replaced.
// `previousStartState` / `previousEndState` are the states the endpoints held before, absent for
// an endpoint that did not change. Keyframes at the beginning that held the old start follow the
// new start, keyframes at the end that held the old end follow the new end, intermediate poses
// stay, and the last keyframe always becomes the end state. Clips that are not keyframed (schema
// other than 3, or no keyframes) are left as they are. Never fails.
void synchronizeMotionCameraKeyframes(SceneCameraAnimationClip& clip,
                                      const std::optional<SceneCameraSettings>& previousStartState,
                                      const std::optional<SceneCameraSettings>& previousEndState);

}  // namespace mirel::scene
