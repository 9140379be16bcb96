#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Audio/AudioOutputting.h"
#include "Mirel/Canvas/Audio/AudioPCMFormat.h"
#include "Mirel/Canvas/Audio/AudioPlaybackClock.h"

namespace mirel::canvas {

// The application's one way to play sound: the first sound track of a media file (a movie or an
// audio file inside a project) decoded with FFmpeg on the player's own thread and fed to a sound
// device (Qt Multimedia's audio output unless another is given), at a volume, muted or not,
// inside a playable range that may loop, and started at a chosen host time so that sound and
// picture begin together.
//
// Use (main thread, or any one thread at a time):
//   AudioPlayer player;                       // Qt's default output device
//   player.setSource(AudioPlayer::Source{file, projectRoot});
//   player.setRange(2.0, 5.0, /*loops*/ true); // the source seconds that play
//   player.play(2.0, hostTime);               // source 2.0 s is heard at host time `hostTime`
//   player.pause();  player.seek(3.5);  player.setVolume(0.5);  player.setMuted(true);
//   player.clock().sourceTime(audioHostTimeNow());  // what is heard now: picture follows this
//
// The sound is always placed by the clock: a late decode or a device that starts late skips
// the samples whose time has passed instead of delaying the rest. A file without sound, a file
// that cannot be decoded and a machine without a sound device play silence while the clock
// keeps running. Decoding failures are logged once and reported by `hasFailed`.
class AudioPlayer {
public:
    struct Source {
        std::filesystem::path file;
        std::filesystem::path root;  // the file must lie inside it
        friend bool operator==(const Source&, const Source&) = default;
    };

    // No output: Qt Multimedia's default audio output.
    explicit AudioPlayer(std::unique_ptr<AudioOutputting> output = nullptr,
                         AudioPCMFormat format = {});
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Opens the file on the decoding thread (nothing: silence). The same source again keeps the
    // open decoder and what is buffered.
    void setSource(std::optional<Source> source);
    // The source seconds that play: from `startSeconds` for `durationSeconds` (infinite: to the
    // end of the file), round again when `loops`.
    void setRange(double startSeconds, double durationSeconds, bool loops);
    // Plays from `sourceSeconds`, heard at `hostTime` (now when absent or already past).
    void play(double sourceSeconds, std::optional<double> hostTime = std::nullopt);
    // Stops where the clock is now.
    void pause();
    // Moves the paused position (a running player restarts there at once).
    void seek(double sourceSeconds);
    // 0...1 (values outside are limited, a value that is not finite counts as 1).
    void setVolume(double volume);
    void setMuted(bool muted);

    double volume() const;
    bool isMuted() const;
    bool isPlaying() const;
    AudioPlaybackClock clock() const;
    // Known once the decoding thread opened the source.
    std::optional<bool> hasAudio() const;
    bool hasFailed() const;
    // Whether a sound device accepted the stream.
    bool hasOutputDevice() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<AudioOutputting> output_;
    bool outputStarted_ = false;
    bool hasOutputDevice_ = false;
    void startOutputIfNeeded();
};

}  // namespace mirel::canvas
