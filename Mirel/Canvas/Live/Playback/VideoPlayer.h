#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Audio/AudioOutputting.h"
#include "Mirel/Canvas/Audio/AudioPlaybackClock.h"
#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"

namespace mirel::canvas {

class WorkspaceSceneWorkScheduling;

// Makes the sound device of a player that is heard (null: Qt's default output).
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutputting>()>;
// The host time now, in audioHostTimeNow seconds (null: audioHostTimeNow). Any thread.
using VideoHostClock = std::function<double()>;

// A video file played on the canvas: decoded with FFmpeg on the player's own thread, paced by a
// host-time clock (started "at rate 1 from source time s at host time h"), inside a playable
// range that may loop, with its sound through the application's audio player on the same clock.
// The newest decoded picture due at the clock's time is read with `currentFrame`. Seeks decode
// the picture on screen at the target and then report on the main thread. A paused player also
// decodes the picture after its own, so that a start there shows its next frames in time; a
// running player that fell behind its clock skips the frames whose time has passed instead of
// showing them late.
//
// Main thread only (the decoding thread is internal); callbacks arrive on the main thread
// through the scheduler and never after the player is gone.
class VideoPlayer {
public:
    struct Metadata {
        scene::SceneVideoPlaybackSourceRange sourceRange;
        WorkspaceSceneAffineTransform sourceTransform;
    };
    // What the player is set up to play: a range of the file, looping or not.
    struct Configuration {
        scene::SceneVideoPlaybackSourceRange range;
        bool loops = false;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    // `hostClock` is for tests that drive the time of a player without sound.
    VideoPlayer(WorkspaceSceneProjectFile file, WorkspaceSceneWorkScheduling& scheduler,
                AudioOutputFactory audioOutput = nullptr, VideoHostClock hostClock = nullptr);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    const WorkspaceSceneProjectFile& file() const { return file_; }

    // Starts the decoding thread (call once): it opens the file and `done` receives the track's
    // metadata, or nothing when the file cannot be opened as a video.
    void loadMetadata(std::function<void(std::optional<Metadata>)> done);
    // Nothing: the player is empty (plays nothing, shows nothing new).
    void configure(std::optional<Configuration> configuration);
    const std::optional<Configuration>& configuration() const { return configuration_; }

    // Runs at rate 1 from `sourceTime`, shown (and heard) at `hostTime` (now when absent).
    void start(double sourceTime, std::optional<double> hostTime);
    void pause();
    // Moves to `target` with zero tolerance; `completion(true)` once the picture there is
    // decoded, `completion(false)` when a later seek, start or configuration replaced it.
    void seek(double target, std::function<void(bool finished)> completion);
    void cancelPendingSeeks();

    // The source time now (the paused position when paused).
    double currentTime() const;
    // 1 while running inside the range, 0 when paused or past the end of a range that does not
    // loop.
    double rate() const;
    bool isRunning() const { return clock_.isRunning; }
    const AudioPlaybackClock& clock() const { return clock_; }
    // The decoding thread hit a broken stream.
    bool hasFailed() const;
    // The picture due now: the newest decoded frame at or before the clock's time (the first
    // one decoded when none is yet). Nothing before the first frame arrives.
    std::optional<VideoDecodedFrame> currentFrame() const;
    // How many decoded pictures wait for their time now, the one due included (for inspection:
    // each is a whole converted frame).
    std::size_t queuedFrameCount() const;

    // The size the pictures are shown at, upright: they are converted at the smallest size of
    // their shape that covers it, never larger than decoded, so that none holds more pixels than
    // its screen shows. Nothing (the default) converts them whole. A paused picture is decoded
    // again when the box grows.
    void setPictureBox(std::optional<WorkspaceSceneSize> box);

    void setMuted(bool muted);
    void setVolume(float volume);
    bool isMuted() const { return muted_; }
    float volume() const { return volume_; }
    // Whether a sound player exists for this video (created on the first start while audible).
    bool hasAudioPlayer() const { return audio_ != nullptr; }

private:
    struct Shared;
    static void dropPendingSeek(Shared& shared);
    void publishClock();
    void pollSeek(std::uint64_t sequence, std::function<void(bool)> completion);
    double hostTimeNow() const;

    WorkspaceSceneProjectFile file_;
    WorkspaceSceneWorkScheduling& scheduler_;
    AudioOutputFactory audioOutput_;
    std::shared_ptr<Shared> shared_;
    std::optional<Configuration> configuration_;
    std::optional<WorkspaceSceneSize> pictureBox_;
    AudioPlaybackClock clock_;
    std::unique_ptr<class AudioPlayer> audio_;
    bool muted_ = false;
    float volume_ = 1;
    std::shared_ptr<VideoPlayer*> self_;
};

}  // namespace mirel::canvas
