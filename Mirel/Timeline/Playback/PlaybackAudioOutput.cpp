/*
 * Brings an audio player to the playhead's place in its repeating track, then starts or stops it
 * to match playback.
 */
#include "Mirel/Timeline/Playback/PlaybackAudioOutput.h"

#include <algorithm>
#include <cmath>

namespace mirel::timeline {

namespace {
constexpr double kResyncDistance = 0.18;
}

void synchronizeAudioOutput(PlaybackAudioOutput& output, double time, bool isPlaying,
                            bool forceSeek) {
    if (!std::isfinite(time))
        return;
    std::optional<double> duration = output.trackDuration();
    if (!duration)
        return;
    double target = std::max(time, 0.0);
    if (std::isfinite(*duration) && *duration > 0) {
        target = std::fmod(target, *duration);
    }
    if (forceSeek || !isPlaying) {
        output.seek(target);
    } else {
        double distance = std::fabs(output.position() - target);
        // The track wraps, so the shorter way round counts: with length 10, position 9.95 and
        // target 0.05 the distance drops from 9.9 to 0.1 and no seek follows.
        if (std::isfinite(*duration) && *duration > 0)
            distance = std::min(distance, *duration - distance);
        // Written as a negation so that a NaN position also seeks.
        if (!(distance <= kResyncDistance))
            output.seek(target);
    }
    if (!isPlaying) {
        if (output.isPlaying())
            output.stop();
    } else if (!output.isPlaying()) {
        output.start();
    }
}

}  // namespace mirel::timeline
