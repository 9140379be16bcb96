#pragma once

// Shared steps of the device clip evaluators; included by their sources only.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneClipEvaluationSupport {

// Whether the document's animation can be shown at all: no legacy tracks and no opaque records.
inline bool isAnimatable(const SceneDocument& document) {
    return document.animationTracks.empty() &&
           !SceneCameraAnimationProjection::containsOpaqueClips(document);
}

// The time evaluated: a non-finite or non-positive time counts as 0 (never past the canvas), a
// time beyond the canvas as its duration.
inline double evaluationTime(double time, double canvasDuration) {
    if (!std::isfinite(time) || time <= 0) {
        return std::min(canvasDuration, 0.0);
    }
    return time > canvasDuration ? canvasDuration : time;
}

// The clip fraction at t, clamped to 0...1.
inline double clipFraction(double t, double start, double end) {
    const double fraction = (t - start) / (end - start);
    if (fraction <= 0) {
        return 0;
    }
    return fraction > 1 ? 1 : fraction;
}

// The last clip of a start-sorted group whose start is at or before t, or null when t is before
// the first clip.
template <typename Clip>
const Clip* activeClip(const std::vector<Clip>& group, double t) {
    for (auto it = group.rbegin(); it != group.rend(); ++it) {
        if (it->startTimeSeconds <= t) {
            return &*it;
        }
    }
    return nullptr;
}

// The value of one keyframed scalar clip group at t. `Access` knows the clip's start and end
// value and its keyframes' values, and finishes an interpolated value (a clamp, or nothing).
template <typename Clip, typename Access>
double groupValue(const std::vector<Clip>& group, double t, Access access) {
    const Clip* clip = activeClip(group, t);
    if (clip == nullptr) {
        return access.startValue(group.front());
    }
    if (t >= clip->endTimeSeconds) {
        return access.endValue(*clip);
    }
    const double a = clipFraction(t, clip->startTimeSeconds, clip->endTimeSeconds);
    double from = access.startValue(*clip);
    double to = access.endValue(*clip);
    double progress = a;
    const SceneMotionTiming* timing = &clip->timing;
    if (clip->keyframes && !clip->keyframes->empty()) {
        const auto& keyframes = *clip->keyframes;
        std::size_t index = keyframes.size() - 1;
        for (std::size_t candidate = 0; candidate < keyframes.size(); ++candidate) {
            if (keyframes[candidate].relativeTime >= a) {
                index = candidate;
                break;
            }
        }
        to = access.keyframeValue(keyframes[index]);
        timing = &keyframes[index].timing;
        double base = 0;
        double span = keyframes[0].relativeTime;
        if (index > 0) {
            from = access.keyframeValue(keyframes[index - 1]);
            base = keyframes[index - 1].relativeTime;
            span = keyframes[index].relativeTime - base;
        }
        progress = (a - base) / std::max(span, 2.220446049250313e-16);
        progress = progress <= 0 ? 0 : (progress > 1 ? 1 : progress);
    }
    const double eased = SceneCameraTimelineEvaluator::easedProgress(progress, *timing);
    return access.interpolated(from + (to - from) * eased);
}

// Clips grouped by instance and then by a per-instance key (screen slot, articulation), each
// group keeping the start-then-identifier order of `clips`.
template <typename Clip>
std::map<std::string, std::map<std::string, std::vector<Clip>>> grouped(
    const std::vector<Clip>& clips, std::string Clip::*key) {
    std::map<std::string, std::map<std::string, std::vector<Clip>>> groups;
    for (const Clip& clip : clips) {
        groups[clip.targetInstanceID][clip.*key].push_back(clip);
    }
    return groups;
}

}  // namespace mirel::scene::SceneClipEvaluationSupport
