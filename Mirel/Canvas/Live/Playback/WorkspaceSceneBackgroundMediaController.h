#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageController.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundVideoRenderRequest.h"
#include "Mirel/Canvas/Live/Playback/VideoPlaybackDecision.h"
#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::canvas {

class WorkspaceSceneBackgroundMediaRenderWorker;

// A video being shown (or kept for reuse) by a media controller: its player and the history of
// timeline updates the playback rules compare against, the last decoded picture and the last
// composed raster, and the counters that make late work harmless. Main thread only.
struct WorkspaceSceneBackgroundVideoState {
    WorkspaceSceneBackgroundVideoState(WorkspaceSceneProjectFile file,
                                       scene::SceneBackgroundMediaReference reference,
                                       WorkspaceSceneWorkScheduling& scheduler,
                                       AudioOutputFactory audioOutput);

    // Tells this state apart from a later one for the same controller (callbacks hold it).
    std::uint64_t identity = 0;
    WorkspaceSceneProjectFile url;
    scene::SceneBackgroundMediaReference reference;
    std::unique_ptr<VideoPlayer> player;
    scene::SceneBackgroundMediaPresentation presentation;
    scene::SceneBackgroundColor backgroundColor;
    WorkspaceSceneSize rasterSize;
    std::optional<double> verticalScrollProgress;
    std::optional<double> lastRequestedTime;
    std::optional<double> lastTimelineTime;
    std::optional<double> continuousTimelineTime;
    std::optional<scene::SceneBackgroundVideoPlayback> lastPlayback;
    std::optional<scene::SceneVideoTrimRange> lastVideoTrim;
    std::optional<scene::SceneVideoPlaybackSourceRange> lastSourceRange;
    bool lastReachedEnd = false;
    std::optional<bool> wasTimelinePlaying;
    std::optional<bool> lastShouldPlay;
    std::optional<double> pendingSeekTime;
    std::optional<double> lastPlaybackAnchorHostTime;
    std::optional<double> lastPlaybackHostTime;
    std::optional<double> lastCapturedTime;
    std::shared_ptr<const engine::ImageData> lastPixelBuffer;
    bool lastPixelBufferOpaque = false;
    std::shared_ptr<engine::Image> lastFrame;
    // Where `lastFrame` lies in the raster when it is the decoded frame shown as it is.
    std::optional<WorkspaceSceneVideoFramePlacement> lastFramePlacement;
    std::optional<WorkspaceSceneBackgroundVideoRenderRequest> pendingFrame;
    std::optional<std::stop_source> renderTask;
    std::optional<std::stop_source> firstFrameRetryTask;
    std::optional<std::uint64_t> activeRenderSequence;
    bool transformTask = true;  // the metadata is loading
    WorkspaceSceneAffineTransform sourceTransform;
    std::optional<scene::SceneVideoPlaybackSourceRange> sourceRange;
    bool hasLoadedSourceTransform = false;
    bool sourceLoadFailed = false;
    std::uint64_t frameSequence = 0;
    std::uint64_t installedSequence = 0;
    std::uint64_t renderGeneration = 0;
    std::uint64_t seekSequence = 0;
    bool isSeeking = false;
    bool isRunning = false;
    bool isActive = true;
    bool reportedFailure = false;
    bool firstFrameLoadFailed = false;
    bool observerRunning = false;

    void invalidateRenderPipeline(bool clearsFrame);
    void cancelRenderTask();
    void suspendRendering();
    void prepareForRemoval();
    // Sets the player up for the range the trim leaves; false when nothing is playable.
    bool preparePlayer(const scene::SceneBackgroundVideoPlayback& playback,
                       const std::optional<scene::SceneVideoTrimRange>& trim);
};

// Shows one item of project media (an image or a video file) as raster frames for the canvas:
// images through the two-pass image controller, videos through a player that follows the
// workspace timeline (play, pause, seek, loop, trim, start offset, host-time synchronisation)
// with their sound through the application's audio player, each decoded picture composed on a
// render worker. The scene background owns one, every device screen surface owns one. Frames
// reach the owner through the frame handler (no image: the media failed); the owner asks whether
// the canvas must keep drawing and whether the current presentation has settled. Decoding
// failures are logged once ("Background video decoding failed.", mirel.SceneBackgroundMedia).
// Main thread only.
class WorkspaceSceneBackgroundMediaController {
public:
    using FrameHandler = WorkspaceSceneBackgroundImageController::FrameHandler;

    static constexpr double kTimeTolerance = kVideoPlaybackTimeTolerance;
    static constexpr int kFirstFrameAttempts = 120;

    WorkspaceSceneBackgroundMediaController(WorkspaceSceneWorkScheduling& scheduler,
                                            FrameHandler frameHandler,
                                            std::function<void()> stateDidChange,
                                            AudioOutputFactory audioOutput = nullptr);
    ~WorkspaceSceneBackgroundMediaController();
    WorkspaceSceneBackgroundMediaController(const WorkspaceSceneBackgroundMediaController&) =
        delete;
    WorkspaceSceneBackgroundMediaController& operator=(
        const WorkspaceSceneBackgroundMediaController&) = delete;

    // Brings the controller to the media for one canvas update and answers the frame to show now
    // (nothing while it is on its way). No file: deactivates.
    std::shared_ptr<engine::Image> update(
        const std::optional<WorkspaceSceneProjectFile>& file,
        const scene::SceneBackgroundMediaSettings& media,
        const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress,
        const std::optional<scene::SceneVideoTrimRange>& videoTrim, double timelineTime,
        bool isPlaying, std::optional<double> playbackHostTime, bool isMuted, double volume);
    // Forgets the active media; a video state stays (suspended) for reuse.
    void deactivate();

    bool requiresContinuousFrames() const;
    bool isCurrentPresentationSettled() const;
    // A paused video seeking to the time last asked for, or composing that picture.
    bool isAwaitingSeekFrame() const;
    bool isImageDecoding() const { return imageController_->isDecoding(); }
    WorkspaceSceneBackgroundVideoState* videoState() const { return videoState_.get(); }

    // From now on an opaque video frame that composing would only resample and lay on the
    // background colour once upright (turned by quarter turns; no blur, no saturation change) is
    // handed out as it is, not composed: its pixels are the decoded frame's, and framePlacement()
    // says where it lies in the raster and, when it leaves bars, the colour it lies on (for an
    // owner that places it through texture coordinates, a device screen).
    void placeVideoFramesDirectly() { placesVideoFramesDirectly_ = true; }
    // Where the frame last handed out (by update() or the frame handler) lies in the raster when
    // it is a video frame shown as it is; nothing when it is a composed raster.
    std::optional<WorkspaceSceneVideoFramePlacement> framePlacement() const;

private:
    struct VideoPlaybackInput {
        scene::SceneBackgroundVideoPlayback playback;
        std::optional<scene::SceneVideoTrimRange> videoTrim;
        double timelineTime = 0;
        bool isPlaying = false;
        std::optional<double> playbackHostTime;
    };

    std::unique_ptr<WorkspaceSceneBackgroundVideoState> makeVideoState(
        const WorkspaceSceneProjectFile& file, const scene::SceneBackgroundMediaSettings& media,
        const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
        std::optional<double> verticalScrollProgress);
    void startObserver(WorkspaceSceneBackgroundVideoState& state);
    void scheduleObserverTick(std::uint64_t identity);
    void scheduleFirstFrameRetry(std::uint64_t identity, std::stop_source task, int count);
    void sourceTransformDidLoad(WorkspaceSceneBackgroundVideoState& state);
    // Brings the player to one timeline update: the time the video follows, where in the source
    // that is, then a start, a seek or nothing, as `decideVideoPlayback` rules.
    void updatePlayback(WorkspaceSceneBackgroundVideoState& state, const VideoPlaybackInput& input);
    static VideoPlaybackDecisionInput playbackDecisionInput(
        const WorkspaceSceneBackgroundVideoState& state, const VideoPlaybackInput& input,
        double target, bool reachedEnd, bool shouldPlay);
    // Runs the player from `target` (or from where it stands) at `hostTime`.
    void startPlayer(WorkspaceSceneBackgroundVideoState& state, double target,
                     std::optional<double> hostTime, bool startsAtPlayerTime);
    // Pauses the player and moves it to `target`; the picture there is captured once decoded.
    void seekPlayer(WorkspaceSceneBackgroundVideoState& state, double target);
    void captureFrame(WorkspaceSceneBackgroundVideoState& state);
    void reportFailure(WorkspaceSceneBackgroundVideoState& state);
    void retryFirstFrame(WorkspaceSceneBackgroundVideoState& state);
    void scheduleRender(std::shared_ptr<const engine::ImageData> frame,
                        WorkspaceSceneBackgroundVideoState& state);
    void startPendingRender(WorkspaceSceneBackgroundVideoState& state);
    void completeRender(std::shared_ptr<engine::Image> image,
                        const WorkspaceSceneBackgroundVideoRenderRequest& request,
                        WorkspaceSceneBackgroundVideoState& state);
    // The controller's state with that identity, if it still holds it.
    WorkspaceSceneBackgroundVideoState* state(std::uint64_t identity) const {
        return videoState_ && videoState_->identity == identity ? videoState_.get() : nullptr;
    }
    bool isOwnActiveState(const WorkspaceSceneBackgroundVideoState& state) const {
        return videoState_.get() == &state && state.isActive;
    }
    void stateDidChange() {
        if (stateDidChange_) {
            stateDidChange_();
        }
    }

    WorkspaceSceneWorkScheduling& scheduler_;
    FrameHandler frameHandler_;
    std::function<void()> stateDidChange_;
    AudioOutputFactory audioOutput_;
    std::shared_ptr<WorkspaceSceneBackgroundMediaRenderWorker> renderWorker_;
    std::unique_ptr<WorkspaceSceneBackgroundImageController> imageController_;
    std::optional<WorkspaceSceneProjectFile> activeURL_;
    std::optional<scene::SceneBackgroundMediaReference> activeReference_;
    std::optional<scene::SceneBackgroundMediaKind> activeKind_;
    std::optional<VideoPlaybackInput> latestVideoPlaybackInput_;
    std::unique_ptr<WorkspaceSceneBackgroundVideoState> videoState_;
    std::uint64_t nextStateIdentity_ = 0;
    bool placesVideoFramesDirectly_ = false;
    // Callbacks hold this weakly and do nothing once the controller is gone.
    std::shared_ptr<WorkspaceSceneBackgroundMediaController*> self_;
};

}  // namespace mirel::canvas
