#pragma once

#include <optional>

namespace mirel::timeline {

// The background-audio track as playback drives it: the application's one audio path, paced by
// the playback clock. Main thread only.
class PlaybackAudioOutput {
public:
    virtual ~PlaybackAudioOutput() = default;
    // The loaded track's length in seconds; absent when no track is loaded.
    virtual std::optional<double> trackDuration() const = 0;
    // The player's position in the track, seconds.
    virtual double position() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void seek(double position) = 0;
    virtual void setVolume(double volume) = 0;
};

// Keeps the audio in step with the playhead: the target is the time modulo the track length (the
// time itself, not below 0, for a track without positive length); a forced or paused
// synchronisation seeks to it, a playing one only when the circular distance between the
// player's position and the target exceeds 0.18 s; then the player is paused or started.
// Non-finite times and outputs without a track are ignored.
void synchronizeAudioOutput(PlaybackAudioOutput& output, double time, bool isPlaying,
                            bool forceSeek);

}  // namespace mirel::timeline
