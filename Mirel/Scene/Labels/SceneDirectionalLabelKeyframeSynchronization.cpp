/*
 * Carries a camera clip's keyframed label positions along with its ends by measuring the run at
 * each end that still equals the old position and then rewriting those runs. The new positions are
 * read from the clip, so the caller must store them there first.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelKeyframeSynchronization.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

namespace mirel::scene {

void synchronizeMotionLabelKeyframes(
    SceneCameraAnimationClip& clip,
    const std::optional<SceneDirectionalLabelPosition>& previousStart,
    const std::optional<SceneDirectionalLabelPosition>& previousEnd) {
    SceneCameraMotionPayload& payload = clip.motionPayload;
    if (payload.schemaVersion != 3 || !payload.keyframes || payload.keyframes->empty()) {
        return;
    }
    std::vector<SceneCameraMotionKeyframe>& keyframes = *payload.keyframes;
    // Copies: the clip's own positions are written below.
    const SceneDirectionalLabelPosition oldStart =
        previousStart ? *previousStart : clip.startLabelsPosition;
    const SceneDirectionalLabelPosition oldEnd =
        previousEnd ? *previousEnd : clip.endLabelsPosition;
    const std::size_t count = keyframes.size();

    // Both runs are measured before any write, since a rewritten keyframe would no longer match
    // its old position.
    std::size_t leadingRun = 0;
    while (leadingRun < count && keyframes[leadingRun].labelsPosition == oldStart) {
        ++leadingRun;
    }
    std::size_t trailingStart = count;
    while (trailingStart > 0 && keyframes[trailingStart - 1].labelsPosition == oldEnd) {
        --trailingStart;
    }

    for (std::size_t index = trailingStart; index < count; ++index) {
        keyframes[index].labelsPosition = clip.endLabelsPosition;
    }
    // Where the runs overlap, the start wins. With four keyframes all at A and only the start
    // moved to B, leadingRun is 4 and trailingStart 0: the first three become B and the last stays
    // A. The early return for an empty list keeps count - 1 from wrapping.
    for (std::size_t index = 0; index < std::min(leadingRun, count - 1); ++index) {
        keyframes[index].labelsPosition = clip.startLabelsPosition;
    }
    keyframes.back().labelsPosition = clip.endLabelsPosition;
}

}  // namespace mirel::scene
