#pragma once

#include <optional>

#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"

namespace mirel::scene {

struct SceneCameraAnimationClip;

// Keeps a keyframed camera clip's label positions in step after its endpoint positions changed.
// `previousStart` / `previousEnd` are the positions the ends held before, absent for an end that
// did not change. The trailing keyframes that held the old end take the new end; then the leading
// keyframes that held the old start (never the last keyframe) take the new start; the last
// keyframe always takes the end position. Clips that are not keyframed (schema other than 3, or
// no keyframes) are left as they are. Never fails.
void synchronizeMotionLabelKeyframes(
    SceneCameraAnimationClip& clip,
    const std::optional<SceneDirectionalLabelPosition>& previousStart,
    const std::optional<SceneDirectionalLabelPosition>& previousEnd);

}  // namespace mirel::scene
