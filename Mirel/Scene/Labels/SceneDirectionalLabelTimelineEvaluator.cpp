#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneDirectionalLabelTimelineEvaluator {

namespace {

using Position = SceneDirectionalLabelPosition;

constexpr double kLabelPositionLimit = 10000;

// At or below the lower limit gives the lower limit, above the upper limit the upper limit.
double clampedCoordinate(double value) {
    if (value <= -kLabelPositionLimit) {
        return -kLabelPositionLimit;
    }
    return value > kLabelPositionLimit ? kLabelPositionLimit : value;
}

Position planar(double x, double y) {
    return {clampedCoordinate(x), clampedCoordinate(y), std::nullopt};
}

Position planar(const Position& position) {
    return planar(position.x, position.y);
}

// Stored positions far outside the valid range can overflow the difference; such a value then
// snaps to the nearer end instead of becoming NaN.
double interpolated(double from, double to, double eased) {
    const double value = from + (to - from) * eased;
    if (std::isnan(value)) {
        return eased < 0.5 ? from : to;
    }
    return value;
}

// The part of a clip in effect at linear progress `a`: between the keyframes around it for a
// keyframed clip, else the whole clip.
struct LabelSegment {
    const Position* from;
    const Position* to;
    double progress;
    SceneMotionTiming timing;
};

LabelSegment labelSegmentAt(const SceneCameraAnimationClip& clip, double a) {
    const SceneCameraMotionPayload& payload = clip.motionPayload;
    LabelSegment result{&clip.startLabelsPosition, &clip.endLabelsPosition, a, payload.timing};
    if (payload.schemaVersion == 3 && payload.keyframes && !payload.keyframes->empty()) {
        const auto& keyframes = *payload.keyframes;
        std::size_t destination = keyframes.size() - 1;
        for (std::size_t index = 0; index < keyframes.size(); ++index) {
            if (keyframes[index].relativeTime >= a) {
                destination = index;
                break;
            }
        }
        const double originTime = destination == 0 ? 0 : keyframes[destination - 1].relativeTime;
        result.from = destination == 0 ? &clip.startLabelsPosition
                                       : &keyframes[destination - 1].labelsPosition;
        result.to = &keyframes[destination].labelsPosition;
        const double span = std::max(keyframes[destination].relativeTime - originTime, 0x1p-52);
        result.progress = std::clamp((a - originTime) / span, 0.0, 1.0);
        result.timing = keyframes[destination].timing;
    }
    if (clip.isJumpCut()) {
        result.timing = SceneMotionTiming::jumpCut();
    }
    return result;
}

}  // namespace

SceneDirectionalLabelPosition evaluate(const SceneDocument& document, double time) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        return planar(0, 0);
    }
    const std::vector<SceneCameraAnimationClip> clips = SceneCameraAnimationProjection::clips(
        document, SceneCameraProjection::settings(document).id);
    if (clips.empty()) {
        return planar(0, 0);
    }
    const double t = std::isfinite(time) && time > 0 ? std::min(time, document.canvas.duration) : 0;

    if (clips.front().startTime > t) {
        return planar(clips.front().startLabelsPosition);
    }
    // The last clip that has started; equal start times are sorted by identifier, so the larger
    // identifier wins.
    auto active = clips.rbegin();
    while (active->startTime > t) {
        ++active;
    }
    if (t >= active->endTime) {
        return planar(active->endLabelsPosition);
    }
    const double a =
        std::clamp((t - active->startTime) / (active->endTime - active->startTime), 0.0, 1.0);
    const LabelSegment part = labelSegmentAt(*active, a);
    const double eased = SceneCameraTimelineEvaluator::easedProgress(part.progress, part.timing);
    return planar(interpolated(part.from->x, part.to->x, eased),
                  interpolated(part.from->y, part.to->y, eased));
}

}  // namespace mirel::scene::SceneDirectionalLabelTimelineEvaluator
