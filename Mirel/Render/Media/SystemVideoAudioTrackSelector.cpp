/*
 * Walks the audio streams in the order the input lists them and returns the first with an accepted
 * decoder, finite times and some overlap with the playback range, or nothing.
 */
#include "Mirel/Render/Media/SystemVideoAudioTrackSelector.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

std::optional<SystemVideoAudioTrackSelection> SystemVideoAudioTrackSelector::firstPlayableTrack(
    const FFmpegMediaInput& input, const scene::SceneVideoPlaybackSourceRange& range,
    std::stop_token stop) {
    for (const int index : input.audioStreams()) {
        support::throwIfCancelled(stop);
        if (!input.hasAcceptedDecoder(index)) {
            continue;
        }
        const std::optional<MediaTimeRange> trackRange = input.streamTimeRange(index);
        if (!trackRange || !trackRange->start.isNumeric() || !trackRange->duration.isNumeric()) {
            continue;
        }
        const double trackStart = trackRange->startSeconds();
        const double trackEnd = trackRange->endSeconds();
        if (!std::isfinite(trackStart) || !std::isfinite(trackEnd)) {
            continue;
        }
        // Touching is not overlap: a range of 10 s from 5 s and a track from 0 to 5 s give lower 5
        // and upper 5, so the track is passed over. The result carries the track's full range, not
        // the overlap.
        const double lower = std::max(range.startSeconds, trackStart);
        const double upper = std::min(range.startSeconds + range.durationSeconds, trackEnd);
        if (lower < upper) {
            return SystemVideoAudioTrackSelection{index, *trackRange};
        }
    }
    return std::nullopt;
}

}  // namespace mirel::render
