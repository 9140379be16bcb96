/*
 * Clips a requested span of source seconds to the range an audio track covers, and returns nothing
 * when an input is not finite or no positive length remains.
 */
#include "Mirel/Render/Audio/SceneDeviceVideoAudioSegmentResolver.h"

#include <algorithm>
#include <cmath>

namespace mirel::render {

std::optional<SceneDeviceVideoAudioSegmentIntersection>
SceneDeviceVideoAudioSegmentResolver::intersection(double requestedSourceStart,
                                                   double requestedDuration,
                                                   const MediaTimeRange& sourceTimeRange) {
    if (!std::isfinite(requestedSourceStart) || !std::isfinite(requestedDuration) ||
        requestedDuration <= 0 || !sourceTimeRange.start.isNumeric() ||
        !sourceTimeRange.duration.isNumeric()) {
        return std::nullopt;
    }
    const double requestedEnd = requestedSourceStart + requestedDuration;
    // A request for 5 s from 2 s against a range of 3 s to 6 s gives lower 3 and upper 6, so the
    // result starts at 3 s, lasts 3 s and has offset 1.
    const double lower = std::max(requestedSourceStart, sourceTimeRange.startSeconds());
    const double upper = std::min(sourceTimeRange.endSeconds(), requestedEnd);
    if (!std::isfinite(requestedEnd) || !std::isfinite(lower) || !std::isfinite(upper) ||
        upper <= lower) {
        return std::nullopt;
    }
    const MediaTime start = MediaTime::fromSeconds(lower);
    const MediaTime duration = MediaTime::fromSeconds(upper - lower);
    // A positive overlap much shorter than one tick can convert to a duration of 0, which is
    // refused here.
    if (!start.isNumeric() || !duration.isNumeric() || duration.value <= 0) {
        return std::nullopt;
    }
    return SceneDeviceVideoAudioSegmentIntersection{{start, duration},
                                                    lower - requestedSourceStart};
}

}  // namespace mirel::render
