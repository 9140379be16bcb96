/*
 * Turns a scene time into a time inside a video source. The timeline start and source offset first
 * give a requested offset into the range; that offset is then wrapped for a looping video or held
 * near the end for one that stops. The end test uses the same requested offset, so picture and end
 * state follow one clock. Trimming is a separate step whose result can be passed on as the source
 * range. No state is kept between calls.
 */
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::scene {

namespace {

// One tick of the 600-per-second timescale the players seek at: a video that does not loop holds
// the frame this far before the end of its range.
constexpr double kFinalFrameLead = 1.0 / 600.0;
// How many units in the last place a loop position may fall short of the end and still count as
// having reached it.
constexpr double kLoopEndToleranceUlps = 8;

// The unit in the last place; the smallest subnormal for zero and subnormal values.
double unitInLastPlace(double value) {
    if (!std::isfinite(value)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double magnitude = std::fabs(value);
    if (magnitude < DBL_MIN) {
        return std::numeric_limits<double>::denorm_min();
    }
    // A double has 53 significant bits, so for 1.0 the exponent is 0 - 52 and the result is 2^-52.
    return std::ldexp(1.0, std::ilogb(magnitude) - (DBL_MANT_DIG - 1));
}

struct ResolvedPlayback {
    double timelineStartSeconds = 0;
    double sourceTimeOffsetSeconds = 0;
    bool loops = true;
};

// Without a playback record the member defaults apply: start 0, offset 0, looping.
ResolvedPlayback resolve(const SceneBackgroundVideoPlayback* playback) {
    if (playback == nullptr) {
        return {};
    }
    return {playback->timelineStartSeconds, playback->sourceTimeOffsetSeconds, playback->loops};
}

// Before the timeline start the offset stays put instead of running backwards. With start 5 and
// offset 2, time 8 gives 2 + 3 = 5 and time 3 gives 2. A non-finite time is treated as 0.
double requestedSourceOffset(double timelineTime, const ResolvedPlayback& playback) {
    double time = std::isfinite(timelineTime) ? timelineTime : 0;
    return playback.sourceTimeOffsetSeconds + std::max(0.0, time - playback.timelineStartSeconds);
}

}  // namespace

SceneVideoPlaybackSourceRange SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(
    const SceneVideoTrimRange* trim, const SceneVideoPlaybackSourceRange& sourceRange) {
    const double duration =
        std::isfinite(sourceRange.durationSeconds) && sourceRange.durationSeconds > 0
            ? sourceRange.durationSeconds
            : 0;
    // Written as "greater than zero" tests so that NaN falls to 0 along with negative values.
    const double start = sourceRange.startSeconds > 0 ? sourceRange.startSeconds : 0;
    if (trim == nullptr) {
        return {start, duration};
    }
    // Trim times count from the start of the source range, not from the start of the file. A range
    // starting at 2 and lasting 10, trimmed to 3..20, gives start 2 + 3 = 5 and duration 10 - 3 =
    // 7. A trim that begins past the end leaves a range of zero length, never a negative one.
    double trimStart = trim->sourceStartSeconds > 0 ? trim->sourceStartSeconds : 0;
    trimStart = std::min(trimStart, duration);
    const double trimEnd = trim->sourceEndSeconds > trimStart ? trim->sourceEndSeconds : trimStart;
    const double end = std::min(duration, trimEnd);
    return {start + trimStart, end - trimStart};
}

double SceneVideoPlaybackTimelineEvaluator::sourceTime(
    double timelineTime, const SceneBackgroundVideoPlayback* playback,
    const SceneVideoPlaybackSourceRange& sourceRange) {
    const ResolvedPlayback resolved = resolve(playback);
    const double requested = requestedSourceOffset(timelineTime, resolved);
    const double rangeStart = sourceRange.startSeconds;
    const double rangeDuration = sourceRange.durationSeconds;

    double result = 0;
    if (resolved.loops && rangeDuration > 0) {
        result = rangeStart + loopPosition(requested, rangeDuration).sourceOffset;
    } else {
        // A range from 2 lasting 10 holds at about 11.9983, just before its end at 12. The outer
        // max keeps a range shorter than the lead from holding before its own start.
        const double last = std::max(rangeStart, rangeStart + rangeDuration - kFinalFrameLead);
        result = std::min(last, rangeStart + requested);
    }
    // Last guard for NaN or infinity coming from the range or the offset; the result is a finite
    // time of at least 0.
    if (!std::isfinite(result) || result < 0) {
        return 0;
    }
    return result;
}

bool SceneVideoPlaybackTimelineEvaluator::hasReachedEnd(
    double timelineTime, const SceneBackgroundVideoPlayback* playback,
    const SceneVideoPlaybackSourceRange& sourceRange) {
    const ResolvedPlayback resolved = resolve(playback);
    if (resolved.loops) {
        return false;
    }
    // Negated so that a NaN duration also counts as an empty, finished range.
    if (!(sourceRange.durationSeconds > 0)) {
        return true;
    }
    // Compared with the full duration, so the held frame shows for up to 1/600 second before the
    // end is reported.
    return requestedSourceOffset(timelineTime, resolved) >= sourceRange.durationSeconds;
}

SceneVideoPlaybackTimelineEvaluator::LoopPosition SceneVideoPlaybackTimelineEvaluator::loopPosition(
    double requested, double rangeDuration) {
    // For 25 seconds in a range of 10, the remainder is 5 and the cycle count is (25 - 5) / 10 =
    // 2.
    double position = std::fmod(requested, rangeDuration);
    // The whole cycles are counted from the exact remainder rather than from floor(requested /
    // rangeDuration): that quotient can round up to the next integer while the remainder still
    // lies just short of the end, which would count the cycle twice once the position snaps.
    double cycle = std::nearbyint((requested - position) / rangeDuration);

    // Scaled to the larger input, because rounding errors grow with the numbers. For 0.3 in a
    // range of 0.1 the remainder is just under 0.1, so it snaps to 0 and the count goes from 2 to
    // 3. An exact remainder of 0 is left out by the first test below, as its cycle is already
    // counted.
    const double tolerance = kLoopEndToleranceUlps *
                             std::max(unitInLastPlace(requested), unitInLastPlace(rangeDuration));
    if (position > 0 && rangeDuration - position <= tolerance) {
        position = 0;
        cycle += 1;
    }

    LoopPosition result;
    result.sourceOffset = position;
    // NaN, infinite and negative counts become 0. Counts from 2^63 upwards are capped, since
    // casting such a double to int64 is undefined.
    if (!std::isfinite(cycle) || !(cycle > 0)) {
        result.cycle = 0;
    } else if (cycle >= 0x1p63) {
        result.cycle = std::numeric_limits<std::int64_t>::max();
    } else {
        result.cycle = static_cast<std::int64_t>(cycle);
    }
    return result;
}

}  // namespace mirel::scene
