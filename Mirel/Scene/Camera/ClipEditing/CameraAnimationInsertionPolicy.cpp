/*
 * Finds where a camera clip fits. Each request first gathers the active camera's clips and the
 * canvas timing, then finds the free gap around one time, and finally puts the proposed times on
 * the frame grid and checks or cuts them against that gap. The gap is found from the time as
 * given, before rounding, so later steps must allow for the grid moving a time out of it. A drag
 * that comes out too short ends in the default placement.
 */
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::CameraAnimationInsertionPolicy {

namespace {

// Slack in seconds for comparing times that went through rounding, so that clips which touch are
// not taken to overlap.
constexpr double kTolerance = 1e-6;
constexpr double kDefaultLength = 1;
constexpr double kHighestFrameRate = 240;

struct Range {
    double start;
    double end;
};

struct Context {
    std::vector<Range> clips;
    double duration;
    double frameRate;
    double minimumLength;
};

std::optional<Context> context(const SceneDocument& document) {
    if (!document.animationTracks.empty() ||
        SceneCameraAnimationProjection::containsOpaqueClips(document)) {
        return std::nullopt;
    }
    Context made;
    const std::string cameraID = SceneCameraProjection::settings(document).id;
    for (const SceneCameraAnimationClip& clip :
         SceneCameraAnimationProjection::clips(document, cameraID)) {
        made.clips.push_back({clip.startTime, clip.endTime});
    }
    made.duration = document.canvas.duration;
    // Rates of 1 or less count as 1, which keeps the divisions by the rate defined.
    made.frameRate = document.canvas.frameRate <= 1 ? 1 : document.canvas.frameRate;
    // The longer of one frame and 1/240 second: 1/30 at 30 frames per second, but 1/240 at 480.
    made.minimumLength = std::max(1 / made.frameRate, 1 / kHighestFrameRate);
    return made;
}

double clamped(double time, const Context& context) {
    if (time <= 0) {
        return std::min(context.duration, 0.0);
    }
    return std::min(time, context.duration);
}

double onFrameGrid(double time, const Context& context) {
    // Clamping comes before rounding, so the result can pass the end: with duration 1.06 at 10
    // frames per second, 1.06 becomes 1.1. Results therefore still have to be held against the
    // gap.
    return std::round(clamped(time, context) * context.frameRate) / context.frameRate;
}

// The free range of the timeline around `time`, or nothing inside a clip.
std::optional<Range> insertionGap(double time, const Context& context) {
    if (!std::isfinite(time)) {
        return std::nullopt;
    }
    const double t = clamped(time, context);
    double lower = 0;
    double upper = context.duration;
    // A clip owns its start but not its end, so a new clip may begin right where another stops.
    // With clips 0..2 and 5..6, time 3 gives the gap 2..5, time 2 gives the same gap, and time 5
    // gives nothing.
    for (const Range& clip : context.clips) {
        if (clip.start - kTolerance <= t && t < clip.end - kTolerance) {
            return std::nullopt;
        }
        if (clip.end <= t + kTolerance) {
            lower = std::max(lower, clip.end);
        }
        if (clip.start >= t - kTolerance) {
            upper = std::min(upper, clip.start);
        }
    }
    if (lower > upper) {
        return std::nullopt;
    }
    return Range{lower, upper};
}

}  // namespace

std::optional<CameraAnimationInsertionCandidate> defaultCandidate(const SceneDocument& document,
                                                                  double time) {
    const auto made = context(document);
    if (!made) {
        return std::nullopt;
    }
    const auto gap = insertionGap(time, *made);
    if (!gap || gap->end - gap->start < made->minimumLength - kTolerance) {
        return std::nullopt;
    }
    // The order of these steps matters. The start is moved back to leave room for the shortest
    // clip before the end is derived from it. In a gap 2..5 at 30 frames per second, time 4.99
    // rounds to 5, moves back to about 4.967, and the end is cut from 5.967 to 5. The last min
    // removes any overshoot from lengthening.
    double start = onFrameGrid(time, *made);
    start = std::max(start, gap->start);
    start = std::min(start, gap->end - made->minimumLength);
    double end = std::min(start + kDefaultLength, gap->end);
    end = std::max(end, start + made->minimumLength);
    end = std::min(end, gap->end);
    return CameraAnimationInsertionCandidate{start, end};
}

std::optional<CameraAnimationInsertionCandidate> validatedCandidate(
    const CameraAnimationInsertionCandidate& candidate, const SceneDocument& document) {
    if (!std::isfinite(candidate.startTime) || !std::isfinite(candidate.endTime)) {
        return std::nullopt;
    }
    const auto made = context(document);
    if (!made) {
        return std::nullopt;
    }
    // Just the gap around the start is looked up; a range reaching into the next clip is then
    // refused because its end lies past that gap.
    const auto gap = insertionGap(candidate.startTime, *made);
    if (!gap) {
        return std::nullopt;
    }
    const double start = onFrameGrid(candidate.startTime, *made);
    const double end = onFrameGrid(candidate.endTime, *made);
    if (start < gap->start - kTolerance || end > gap->end + kTolerance ||
        end - start < made->minimumLength - kTolerance) {
        return std::nullopt;
    }
    // The checks above let a time miss the gap by the tolerance; this cuts off that remainder so
    // that clips do not overlap by it.
    return CameraAnimationInsertionCandidate{std::max(gap->start, start), std::min(gap->end, end)};
}

std::optional<CameraAnimationInsertionCandidate> draggedCandidate(const SceneDocument& document,
                                                                  double from, double to) {
    const auto made = context(document);
    if (!made || !std::isfinite(to)) {
        return std::nullopt;
    }
    const auto gap = insertionGap(from, *made);
    if (!gap) {
        return std::nullopt;
    }
    // The two ends are sorted, then cut to the gap where the drag began, so a drag cannot jump
    // over a clip. In a gap 2..5, dragging from 4 to 7 gives 4..5, and from 4 to 1 gives 2..4.
    const double a = onFrameGrid(from, *made);
    const double b = onFrameGrid(to, *made);
    const double start = std::max(gap->start, std::min(a, b));
    const double end = std::min(gap->end, std::max(a, b));
    if (made->minimumLength - kTolerance <= end - start) {
        return CameraAnimationInsertionCandidate{start, end};
    }
    // A press with no movement has length 0 and so ends up here, giving the default clip at that
    // point.
    return defaultCandidate(document, from);
}

}  // namespace mirel::scene::CameraAnimationInsertionPolicy
