#pragma once

#include <cstdint>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Media/MediaTime.h"

namespace mirel::render {

// One stretch of a source's audio track placed on the movie's timeline, in 1/60000 s ticks.
struct MovieAudioSegment {
    std::int64_t sourceStart = 0;
    std::int64_t duration = 0;
    std::int64_t compositionStart = 0;

    friend bool operator==(const MovieAudioSegment&, const MovieAudioSegment&) = default;
};

// Lays a source's audio track out on the movie timeline by its mapping. `insertedSegments` counts
// the segments of the whole mux: placing one more than MovieAudioMuxer::kMaximumSegments
// throws the segment-limit failure. Checks `stop` before every segment.
namespace MovieAudioPlacement {
// Background music: from the track's start at time zero, once (cut at the canvas end) or
// repeated back to back until the canvas ends.
std::vector<MovieAudioSegment> background(bool loops, const MediaTimeRange& track,
                                          const MediaTime& canvasTime, int& insertedSegments,
                                          const std::stop_token& stop = {});
// A screen video's sound: from its timeline start at its offset inside the trimmed range, to the
// end of that range, repeating the whole range when it loops; only what the track covers.
std::vector<MovieAudioSegment> deviceScreen(
    const SceneAudioRenderPlan::DeviceScreenMapping& mapping, const MediaTimeRange& track,
    const MediaTime& canvasTime, int& insertedSegments, const std::stop_token& stop = {});
}  // namespace MovieAudioPlacement

}  // namespace mirel::render
