#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"

namespace mirel::render {

class FFmpegMediaInput;

// The chosen audio track of a file and that track's whole time range.
struct SystemVideoAudioTrackSelection {
    int streamIndex = -1;
    MediaTimeRange timeRange;
};

namespace SystemVideoAudioTrackSelector {
// The first audio track, in file order, that an accepted decoder plays and whose time range
// overlaps `range` by a positive length (touching its end is no overlap); nothing when none does.
// A track without a usable time range is skipped. Checks `stop` before every track.
std::optional<SystemVideoAudioTrackSelection> firstPlayableTrack(
    const FFmpegMediaInput& input, const scene::SceneVideoPlaybackSourceRange& range,
    std::stop_token stop = {});
}  // namespace SystemVideoAudioTrackSelector

}  // namespace mirel::render
