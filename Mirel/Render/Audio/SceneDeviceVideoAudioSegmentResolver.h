#pragma once

#include <optional>

#include "Mirel/Render/Media/MediaTime.h"

namespace mirel::render {

// The part of a requested source span that an audio track covers.
struct SceneDeviceVideoAudioSegmentIntersection {
    // On the movie timescale (60000).
    MediaTimeRange timeRange;
    // How far that part starts after the requested start, in seconds.
    double offsetSeconds = 0;
};

namespace SceneDeviceVideoAudioSegmentResolver {
// The overlap of [start, start + duration) with `sourceTimeRange`, or nothing when either is not
// usable or the overlap is empty.
std::optional<SceneDeviceVideoAudioSegmentIntersection> intersection(
    double requestedSourceStart, double requestedDuration, const MediaTimeRange& sourceTimeRange);
}  // namespace SceneDeviceVideoAudioSegmentResolver

}  // namespace mirel::render
