#include "Mirel/Scene/Camera/SceneCameraMotionKeyframeSynchronization.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

namespace mirel::scene {

void synchronizeMotionCameraKeyframes(SceneCameraAnimationClip& clip,
                                      const std::optional<SceneCameraSettings>& previousStartState,
                                      const std::optional<SceneCameraSettings>& previousEndState) {
    SceneCameraMotionPayload& payload = clip.motionPayload;
    if (payload.schemaVersion != 3 || !payload.keyframes || payload.keyframes->empty()) {
        return;
    }
    std::vector<SceneCameraMotionKeyframe>& keyframes = *payload.keyframes;
    const SceneCameraSettings& previousStart =
        previousStartState ? *previousStartState : clip.startState;
    const SceneCameraSettings& previousEnd = previousEndState ? *previousEndState : clip.endState;
    const std::size_t count = keyframes.size();

    // The hold at the beginning: keyframes from the first on that still show the old start.
    std::size_t leadingRun = 0;
    while (leadingRun < count && keyframes[leadingRun].settings == previousStart) {
        ++leadingRun;
    }
    // The hold at the end: keyframes from the last backwards that still show the old end.
    std::size_t trailingStart = count;
    while (trailingStart > 0 && keyframes[trailingStart - 1].settings == previousEnd) {
        --trailingStart;
    }

    for (std::size_t index = trailingStart; index < count; ++index) {
        keyframes[index].settings = clip.endState;
    }
    // The start wins where both holds meet, except on the last keyframe, which is the end state.
    for (std::size_t index = 0; index < std::min(leadingRun, count - 1); ++index) {
        keyframes[index].settings = clip.startState;
    }
    keyframes.back().settings = clip.endState;
}

}  // namespace mirel::scene
