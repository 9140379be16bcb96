/*
 * Turns playback mappings into lists of segments that say which stretch of a source track sounds
 * at which time of the movie. Background music is laid out in whole ticks, a screen video's sound
 * in seconds that become ticks only when a segment is stored. Both layouts raise the caller's
 * running segment count and stop at the canvas end.
 */
#include "Mirel/Render/Movie/MovieAudioPlacement.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Render/Movie/MovieAudioMuxer.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

namespace {

// Rebuilding the time from seconds gives track and canvas one scale, so they can be compared and
// subtracted as integers.
std::int64_t ticks(const MediaTime& time) {
    return MediaTime::fromSeconds(time.seconds()).value;
}

// Checks before counting: with 9,999 placed one more passes, with 10,000 it throws and the count
// stays.
void countInsertion(int& insertedSegments) {
    if (insertedSegments >= MovieAudioMuxer::kMaximumSegments) {
        throw MovieAudioMuxer::segmentLimitFailure();
    }
    ++insertedSegments;
}

}  // namespace

std::vector<MovieAudioSegment> MovieAudioPlacement::background(bool loops,
                                                               const MediaTimeRange& track,
                                                               const MediaTime& canvasTime,
                                                               int& insertedSegments,
                                                               const std::stop_token& stop) {
    std::vector<MovieAudioSegment> segments;
    const std::int64_t trackStart = ticks(track.start);
    const std::int64_t trackDuration = ticks(track.duration);
    const std::int64_t canvas = ticks(canvasTime);
    std::int64_t cursor = 0;
    while (true) {
        support::throwIfCancelled(stop);
        // Looping a 2 s track (120000 ticks) under a 5 s canvas (300000) gives segments at 0,
        // 120000 and 240000, the last cut to 60000. An empty track or canvas gives a length of 0
        // and ends the loop before anything is counted.
        const std::int64_t length = std::min(trackDuration, canvas - cursor);
        if (length <= 0) {
            break;
        }
        countInsertion(insertedSegments);
        segments.push_back({trackStart, length, cursor});
        cursor += length;
        if (!loops || cursor >= canvas) {
            break;
        }
    }
    return segments;
}

std::vector<MovieAudioSegment> MovieAudioPlacement::deviceScreen(
    const SceneAudioRenderPlan::DeviceScreenMapping& mapping, const MediaTimeRange& track,
    const MediaTime& canvasTime, int& insertedSegments, const std::stop_token& stop) {
    std::vector<MovieAudioSegment> segments;
    const double canvas = canvasTime.seconds();
    const double sourceDuration = mapping.sourceRange.durationSeconds;
    const double d = sourceDuration > 0 && std::isfinite(sourceDuration) ? sourceDuration : 0;
    double trimStart = 0;
    double trimEnd = d;
    // Trim times count from the start of the source range and are clamped into it. A range from 1
    // s lasting 10 s, trimmed to 2..6, gives an effective start of 3 and a duration of 4.
    if (mapping.trim) {
        trimStart = mapping.trim->sourceStartSeconds > 0
                        ? std::min(mapping.trim->sourceStartSeconds, d)
                        : 0;
        trimEnd = std::min(std::max(mapping.trim->sourceEndSeconds, trimStart), d);
    }
    const double effectiveDuration = trimEnd - trimStart;
    const double effectiveStart = std::max(mapping.sourceRange.startSeconds, 0.0) + trimStart;
    const scene::SceneBackgroundVideoPlayback& playback = mapping.playback;
    // The negated comparisons also turn away values that are not numbers.
    if (!(effectiveDuration > 0) || !(playback.timelineStartSeconds < canvas)) {
        return segments;
    }
    const double offset = playback.sourceTimeOffsetSeconds;
    double position = 0;
    if (playback.loops) {
        // A looping playback with an unusable offset starts at the head of its range instead of
        // staying silent.
        if (std::isfinite(offset) && offset >= 0 && std::isfinite(effectiveDuration)) {
            position =
                scene::SceneVideoPlaybackTimelineEvaluator::loopPosition(offset, effectiveDuration)
                    .sourceOffset;
        }
    } else {
        // An offset that is not a number places nothing; a negative one starts at the range.
        if (!std::isfinite(offset) || !(effectiveDuration > offset)) {
            return segments;
        }
        position = std::max(offset, 0.0);
    }
    const double trackStart = track.startSeconds();
    const double trackEnd = track.endSeconds();
    double timeline = playback.timelineStartSeconds;
    while (true) {
        support::throwIfCancelled(stop);
        const double sourceStart = effectiveStart + position;
        const double length =
            std::min(canvas - timeline, effectiveStart + effectiveDuration - sourceStart);
        if (!(length > 0)) {
            break;
        }
        const double clippedStart = std::max(sourceStart, trackStart);
        const double clippedEnd = std::min(sourceStart + length, trackEnd);
        if (clippedEnd > clippedStart) {
            const MediaTime start = MediaTime::fromSeconds(clippedStart);
            const MediaTime duration = MediaTime::fromSeconds(clippedEnd - clippedStart);
            // Sound that the track lacks at the head of a pass delays the segment equally, which
            // keeps it in step with the picture.
            const MediaTime at = MediaTime::fromSeconds(timeline + (clippedStart - sourceStart));
            if (start.isNumeric() && duration.isNumeric() && at.isNumeric() && duration.value > 0) {
                countInsertion(insertedSegments);
                segments.push_back({start.value, duration.value, at.value});
            }
        }
        if (!playback.loops) {
            break;
        }
        // Only the first pass honours the offset. Time advances by the unclipped length, so
        // stretches without sound keep their place: a 4 s range at offset 1 under a 10 s canvas
        // starts passes at 0, 3 and 7.
        position = 0;
        timeline += length;
        if (timeline >= canvas) {
            break;
        }
    }
    return segments;
}

}  // namespace mirel::render
