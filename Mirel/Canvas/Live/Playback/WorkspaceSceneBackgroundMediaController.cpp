/*
 * Keeps a scene's background picture up to date from an image or video file, with video following
 * the timeline. An image goes to the image controller; a video goes to one video state, whose
 * player is started, sought or left alone by comparing each update with the last. Decoded pictures
 * are polled by a repeating tick, by retries for the first one and after seeks, then rendered one
 * at a time in the background while at most one newer request waits. Results return on the main
 * thread, where identity, sequence and generation numbers make the answers of abandoned work fall
 * away.
 */
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Canvas/Live/WeakOwnerCallback.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

namespace {

Q_LOGGING_CATEGORY(sceneBackgroundMediaLog, "mirel.SceneBackgroundMedia")

constexpr double kEpsilon = WorkspaceSceneBackgroundMediaController::kTimeTolerance;
constexpr auto kObserverInterval = std::chrono::milliseconds(33);
// Shorter than the observer's interval, so that a first picture that is slow to decode is picked
// up within about 16 ms instead of 33.
constexpr auto kFirstFrameRetryInterval = std::chrono::milliseconds(16);

// Bounds are compared exactly, without the time tolerance, so even a tiny change of the trim
// counts as a new configuration. Two absent trims are equal.
bool trimEqual(const std::optional<scene::SceneVideoTrimRange>& a,
               const std::optional<scene::SceneVideoTrimRange>& b) {
    // Past this check both are present or both absent, which is why looking at `a` alone is enough
    // below.
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->sourceStartSeconds == b->sourceStartSeconds &&
                  a->sourceEndSeconds == b->sourceEndSeconds);
}

// Lets go of a decoded video frame on a worker when this is its last holder: freeing a 4K frame
// (33 MB) hands its pages back to the kernel, milliseconds the window thread does not spend.
void releaseVideoFrameOffWindowThread(WorkspaceSceneWorkScheduling& scheduler,
                                      std::shared_ptr<const engine::ImageData> frame) {
    // A count of 1 means the parameter is the last holder, so callers must move their pointer in:
    // a copy left behind would make it 2, and the memory would later be freed wherever that copy
    // dies. A frame held elsewhere too just loses one holder here.
    if (frame && frame.use_count() == 1) {
        scheduler.runInBackground([frame = std::move(frame)]() mutable { frame.reset(); });
    }
}

// The size a screen's video pictures are wanted at: its raster, times the presentation's zoom
// when it enlarges them. Whatever way they are placed or composed, no more of their pixels show.
std::optional<WorkspaceSceneSize> mediaControllerPictureBox(
    WorkspaceSceneSize rasterSize, const scene::SceneBackgroundMediaPresentation& presentation) {
    // Scales below 1 count as 1: a 1920x1080 raster at scale 1.5 asks for 2880x1620, while at 0.5
    // it still asks for 1920x1080. A scale that is not finite also counts as 1.
    const double zoom = std::isfinite(presentation.scale) ? std::max(presentation.scale, 1.0) : 1;
    const WorkspaceSceneSize box{std::ceil(rasterSize.width * zoom),
                                 std::ceil(rasterSize.height * zoom)};
    // An empty or non-finite raster gives no usable box; the player then converts its pictures
    // whole.
    if (!std::isfinite(box.width) || !std::isfinite(box.height) || box.width < 1 ||
        box.height < 1) {
        return std::nullopt;
    }
    return box;
}

// Where a frame shown as it is lies in the request's raster: only when the request allows it and
// the frame, opaque and turned upright by quarter turns (or not at all), would only be resampled
// and laid on the background colour. One that covers the raster needs nothing beneath; one that
// leaves bars lies on the background colour, which shows beside it.
std::optional<WorkspaceSceneVideoFramePlacement> directVideoFramePlacement(
    const WorkspaceSceneBackgroundVideoRenderRequest& request) {
    // Every refusal in this function returns nothing, which sends the frame to the render worker
    // to be composed instead.
    if (!request.placesDirectly || !request.frame || !request.frame->isValid() ||
        request.frame->isCubeMap()) {
        return std::nullopt;
    }
    // The placement is worked out on the upright size, because a quarter turn swaps the width and
    // height of the decoded frame.
    const std::optional<DeviceScreenInstallation::PictureSize> upright =
        DeviceScreenInstallation::uprightSize(request.frame->width, request.frame->height,
                                              request.sourceTransform);
    if (!upright) {
        return std::nullopt;
    }
    const std::optional<WorkspaceSceneDecodedMediaPlacement> placement =
        WorkspaceSceneBackgroundMediaRenderer::decodedPlacement(
            upright->width, upright->height, request.frameOpaque, request.presentation,
            request.rasterSize, request.verticalScrollProgress);
    if (!placement) {
        return std::nullopt;
    }
    WorkspaceSceneVideoFramePlacement result{placement->placement, request.sourceTransform,
                                             std::nullopt};
    if (placement->onBackground) {
        const scene::SceneBackgroundColor& colour = request.backgroundColor;
        result.backing = engine::Color::fromSRGB(
            static_cast<float>(colour.red), static_cast<float>(colour.green),
            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
    }
    return result;
}

}  // namespace

// The player is built from `url`, not `file`, which has been moved from by then. This relies on
// `url` being declared ahead of `player` in the class.
WorkspaceSceneBackgroundVideoState::WorkspaceSceneBackgroundVideoState(
    WorkspaceSceneProjectFile file, scene::SceneBackgroundMediaReference reference,
    WorkspaceSceneWorkScheduling& scheduler, AudioOutputFactory audioOutput)
    : url(std::move(file)),
      reference(std::move(reference)),
      player(std::make_unique<VideoPlayer>(url, scheduler, std::move(audioOutput))) {}

// A stop is only a request, and the render may still finish. Forgetting the active sequence is
// what makes `completeRender` ignore its answer, and it lets a new render start without waiting
// for the old one.
void WorkspaceSceneBackgroundVideoState::cancelRenderTask() {
    activeRenderSequence.reset();
    if (renderTask) {
        renderTask->request_stop();
        renderTask.reset();
    }
}

// Abandons all rendering under way or waiting. With `clearsFrame` the picture on show and the
// failure flags go too, for changes that make the old picture wrong; without it the old picture
// stays up until a new one replaces it. `lastPixelBuffer` survives both, so the same decoded
// picture can be rendered again.
void WorkspaceSceneBackgroundVideoState::invalidateRenderPipeline(bool clearsFrame) {
    // Requests carry the generation they were made in, and `completeRender` refuses one that no
    // longer matches.
    ++renderGeneration;
    pendingFrame.reset();
    if (firstFrameRetryTask) {
        firstFrameRetryTask->request_stop();
        firstFrameRetryTask.reset();
    }
    cancelRenderTask();
    if (clearsFrame) {
        lastFrame.reset();
        lastFramePlacement.reset();
        firstFrameLoadFailed = false;
        reportedFailure = false;
    }
}

// Stops the video but keeps the player, the last decoded picture and the last rendered one, so
// that a return to the same file can show something at once.
void WorkspaceSceneBackgroundVideoState::suspendRendering() {
    // Also ends the observer, which notices at its next tick.
    isActive = false;
    // Raised before the seeks are cancelled, so that a completion caused by the cancelling finds
    // an outdated number and leaves the state alone.
    ++seekSequence;
    player->cancelPendingSeeks();
    isSeeking = false;
    pendingSeekTime.reset();
    player->pause();
    isRunning = false;
    // The history of the last update is forgotten: with these fields empty, the next update counts
    // as a changed configuration and a timeline jump, and so does not carry on from a stale
    // position.
    lastRequestedTime.reset();
    lastTimelineTime.reset();
    continuousTimelineTime.reset();
    lastPlayback.reset();
    lastVideoTrim.reset();
    lastSourceRange.reset();
    wasTimelinePlaying.reset();
    lastShouldPlay.reset();
    lastPlaybackAnchorHostTime.reset();
    lastPlaybackHostTime.reset();
    lastReachedEnd = false;
    ++renderGeneration;
    pendingFrame.reset();
    if (firstFrameRetryTask) {
        firstFrameRetryTask->request_stop();
        firstFrameRetryTask.reset();
    }
    cancelRenderTask();
}

// Goes further than suspending: the player is emptied and the pictures are let go. Meant for a
// state about to be destroyed, as nothing is left to show on a return.
void WorkspaceSceneBackgroundVideoState::prepareForRemoval() {
    suspendRendering();
    player->configure(std::nullopt);
    lastCapturedTime.reset();
    lastPixelBuffer.reset();
    lastFrame.reset();
    lastFramePlacement.reset();
}

// Returns whether the player holds a playable range. Fails until the metadata has supplied
// `sourceRange`, and when the trimmed range is too short.
bool WorkspaceSceneBackgroundVideoState::preparePlayer(
    const scene::SceneBackgroundVideoPlayback& playback,
    const std::optional<scene::SceneVideoTrimRange>& trim) {
    if (!sourceRange) {
        return false;
    }
    const scene::SceneVideoPlaybackSourceRange range =
        scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(trim ? &*trim : nullptr,
                                                                         *sourceRange);
    const VideoPlayer::Configuration wanted{range, playback.loops};
    // Runs on each update, so an unchanged configuration must not reach the player again:
    // configuring replaces a seek that is still pending.
    if (player->configuration() == wanted) {
        return true;
    }
    lastCapturedTime.reset();
    // Written as a negated comparison so that a NaN duration is refused along with one that is too
    // short.
    if (!(range.durationSeconds >= kEpsilon)) {
        player->configure(std::nullopt);
        return false;
    }
    player->configure(wanted);
    return true;
}

WorkspaceSceneBackgroundMediaController::WorkspaceSceneBackgroundMediaController(
    WorkspaceSceneWorkScheduling& scheduler, FrameHandler frameHandler,
    std::function<void()> stateDidChange, AudioOutputFactory audioOutput)
    : scheduler_(scheduler),
      frameHandler_(std::move(frameHandler)),
      stateDidChange_(std::move(stateDidChange)),
      audioOutput_(std::move(audioOutput)),
      renderWorker_(std::make_shared<WorkspaceSceneBackgroundMediaRenderWorker>()),
      self_(std::make_shared<WorkspaceSceneBackgroundMediaController*>(this)) {
    // Images get a render worker of their own, apart from the one for video frames. The callbacks
    // hold a bare `this`, which relies on the image controller being owned here.
    imageController_ = std::make_unique<WorkspaceSceneBackgroundImageController>(
        std::make_shared<WorkspaceSceneBackgroundMediaRenderWorker>(), scheduler_,
        [this](std::shared_ptr<engine::Image> image, const WorkspaceSceneProjectFile& file,
               const scene::SceneBackgroundMediaReference& reference) {
            if (frameHandler_) {
                frameHandler_(std::move(image), file, reference);
            }
        },
        [this] { this->stateDidChange(); });
}

// The shared pointer is cleared first, so that callbacks still on their way, or set off by the
// teardown of the video state, no longer reach this controller.
WorkspaceSceneBackgroundMediaController::~WorkspaceSceneBackgroundMediaController() {
    *self_ = nullptr;
    if (videoState_) {
        videoState_->prepareForRemoval();
    }
}

// The video state is suspended, not destroyed, so the same file coming back finds its player
// already open.
void WorkspaceSceneBackgroundMediaController::deactivate() {
    activeURL_.reset();
    activeReference_.reset();
    activeKind_.reset();
    latestVideoPlaybackInput_.reset();
    imageController_->reset();
    if (videoState_) {
        videoState_->suspendRendering();
    }
}

// True while the video runs or any step towards a picture is unfinished: opening the file,
// seeking, retrying, rendering or waiting to render. A paused video whose picture has been
// delivered needs no more frames.
bool WorkspaceSceneBackgroundMediaController::requiresContinuousFrames() const {
    const auto* state = videoState_.get();
    if (state == nullptr || !state->isActive) {
        return false;
    }
    return state->isRunning || state->isSeeking || state->firstFrameRetryTask ||
           state->renderTask || state->transformTask || state->pendingFrame;
}

// Concerns a still video only: a running one answers false even while it renders, and a failed one
// answers false because no picture will follow. A render counts as well as a seek, since the
// decoded picture is not on show until it is done.
bool WorkspaceSceneBackgroundMediaController::isAwaitingSeekFrame() const {
    const auto* state = videoState_.get();
    if (state == nullptr || !state->isActive || state->isRunning || state->sourceLoadFailed ||
        state->reportedFailure) {
        return false;
    }
    return state->isSeeking || state->renderTask.has_value() || state->pendingFrame.has_value();
}

// Failure counts as settled, as does having no media at all, so that a caller waiting on this does
// not wait for a picture that will not come.
bool WorkspaceSceneBackgroundMediaController::isCurrentPresentationSettled() const {
    if (!activeURL_ || !activeReference_ || !activeKind_) {
        return true;
    }
    if (*activeKind_ == scene::SceneBackgroundMediaKind::image) {
        return imageController_->hasFinishedCurrentRequest();
    }
    const auto* state = videoState_.get();
    return state != nullptr && state->isActive && state->url == *activeURL_ &&
           state->reference == *activeReference_ &&
           (state->lastFrame || state->reportedFailure || state->firstFrameLoadFailed);
}

// Also empty when the shown frame was composed by the worker, since only frames shown as they are
// carry a placement.
std::optional<WorkspaceSceneVideoFramePlacement>
WorkspaceSceneBackgroundMediaController::framePlacement() const {
    if (activeKind_ != scene::SceneBackgroundMediaKind::video || !videoState_) {
        return std::nullopt;
    }
    return videoState_->lastFramePlacement;
}

// Returns the newest picture already finished, which may be null or older than this update asks
// for. Pictures finished later arrive through the frame handler.
std::shared_ptr<engine::Image> WorkspaceSceneBackgroundMediaController::update(
    const std::optional<WorkspaceSceneProjectFile>& file,
    const scene::SceneBackgroundMediaSettings& media,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress,
    const std::optional<scene::SceneVideoTrimRange>& videoTrim, double timelineTime, bool isPlaying,
    std::optional<double> playbackHostTime, bool isMuted, double volume) {
    if (!file) {
        deactivate();
        return nullptr;
    }
    activeURL_ = *file;
    activeReference_ = media.reference;
    activeKind_ = media.reference.kind;
    if (media.reference.kind == scene::SceneBackgroundMediaKind::image) {
        latestVideoPlaybackInput_.reset();
        if (videoState_) {
            videoState_->suspendRendering();
        }
        return imageController_->update(*file, media, backgroundColor, rasterSize,
                                        verticalScrollProgress);
    }
    imageController_->reset();
    bool needsFirstFrame = false;
    if (videoState_ && videoState_->url == *file && videoState_->reference == media.reference) {
        // Read before `isActive` is set below: it marks a state coming back from suspension with
        // no rendered picture to show.
        needsFirstFrame = !videoState_->isActive && !videoState_->lastFrame;
        const bool wasActive = videoState_->isActive;
        videoState_->isActive = true;
        if (!wasActive) {
            // The observer ends itself on an inactive state, so it has to be started again here.
            // If its last tick has not fired yet, the old chain simply carries on.
            startObserver(*videoState_);
        }
    } else {
        if (videoState_) {
            videoState_->prepareForRemoval();
        }
        // The old state, with its player, is destroyed before the new one is built, so two players
        // never exist side by side here.
        videoState_.reset();
        videoState_ =
            makeVideoState(*file, media, backgroundColor, rasterSize, verticalScrollProgress);
    }
    WorkspaceSceneBackgroundVideoState& state = *videoState_;
    // Kept as a member because the file may still be opening: `sourceTransformDidLoad` applies
    // this input again once the source range is known. A timeline time that is not finite becomes
    // 0.
    latestVideoPlaybackInput_ = VideoPlaybackInput{
        media.videoPlayback.value_or(scene::SceneBackgroundVideoPlayback{}), videoTrim,
        std::isfinite(timelineTime) ? timelineTime : 0, isPlaying, playbackHostTime};
    if (state.player->isMuted() != isMuted) {
        state.player->setMuted(isMuted);
    }
    // Clamped to 0 through 1, with anything not finite played at full volume: 1.7 gives 1, -0.2
    // gives 0 and NaN gives 1.
    const float level = !std::isfinite(volume) ? 1.0F
                        : volume <= 0          ? 0.0F
                                               : static_cast<float>(std::min(volume, 1.0));
    if (state.player->volume() != level) {
        state.player->setVolume(level);
    }
    // Each of these values is baked into a rendered picture, so a change to one makes the picture
    // on show wrong and it is cleared.
    if (state.presentation != media.presentation || state.backgroundColor != backgroundColor ||
        state.rasterSize != rasterSize || state.verticalScrollProgress != verticalScrollProgress) {
        state.invalidateRenderPipeline(true);
        state.presentation = media.presentation;
        state.backgroundColor = backgroundColor;
        state.rasterSize = rasterSize;
        state.verticalScrollProgress = verticalScrollProgress;
        state.player->setPictureBox(mediaControllerPictureBox(rasterSize, media.presentation));
        // The last decoded picture is rendered again with the new look. A paused video may have no
        // new frame coming, and `captureFrame` would skip this one as already taken.
        if (state.hasLoadedSourceTransform && state.lastPixelBuffer) {
            scheduleRender(state.lastPixelBuffer, state);
        }
    }
    updatePlayback(state, *latestVideoPlaybackInput_);
    // Suspending leaves the capture time and the decoded picture in place, so `captureFrame` may
    // see nothing new. The kept picture is therefore rendered directly, unless a seek or render is
    // already about to supply one.
    if (needsFirstFrame && !state.isSeeking && !state.renderTask && !state.pendingFrame &&
        state.hasLoadedSourceTransform && state.lastPixelBuffer) {
        scheduleRender(state.lastPixelBuffer, state);
    }
    captureFrame(state);
    return state.lastFrame;
}

std::unique_ptr<WorkspaceSceneBackgroundVideoState>
WorkspaceSceneBackgroundMediaController::makeVideoState(
    const WorkspaceSceneProjectFile& file, const scene::SceneBackgroundMediaSettings& media,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress) {
    auto state = std::make_unique<WorkspaceSceneBackgroundVideoState>(file, media.reference,
                                                                      scheduler_, audioOutput_);
    // Late callbacks carry this number instead of a pointer, so one meant for a state that has
    // since been replaced finds nothing.
    state->identity = ++nextStateIdentity_;
    state->presentation = media.presentation;
    state->backgroundColor = backgroundColor;
    state->rasterSize = rasterSize;
    state->verticalScrollProgress = verticalScrollProgress;
    // Set before the decoding thread starts in `loadMetadata`, so that the first pictures are
    // already converted at the wanted size.
    state->player->setPictureBox(mediaControllerPictureBox(rasterSize, media.presentation));
    const std::uint64_t identity = state->identity;
    state->player->loadMetadata(
        weakly(self_, [identity](WorkspaceSceneBackgroundMediaController& controller,
                                 const std::optional<VideoPlayer::Metadata>& metadata) {
            auto* loaded = controller.state(identity);
            if (loaded == nullptr) {
                return;
            }
            if (metadata) {
                loaded->sourceRange = metadata->sourceRange;
                loaded->sourceTransform = metadata->sourceTransform;
                loaded->hasLoadedSourceTransform = true;
            } else {
                // Only noted here; `captureFrame` reports it, and does so only while the state is
                // active.
                loaded->sourceLoadFailed = true;
            }
            loaded->transformTask = false;
            controller.sourceTransformDidLoad(*loaded);
        }));
    startObserver(*state);
    return state;
}

void WorkspaceSceneBackgroundMediaController::startObserver(
    WorkspaceSceneBackgroundVideoState& state) {
    // Keeps a single chain of ticks per state; a second one would double the polling.
    if (state.observerRunning) {
        return;
    }
    state.observerRunning = true;
    // The periodic time observer: every 1/30 s while the state is shown, a picture may be due.
    scheduleObserverTick(state.identity);
}

void WorkspaceSceneBackgroundMediaController::scheduleObserverTick(std::uint64_t identity) {
    scheduler_.performOnMainThreadAfter(
        kObserverInterval,
        weakly(self_, [identity](WorkspaceSceneBackgroundMediaController& controller) {
            auto* observed = controller.state(identity);
            if (observed == nullptr) {
                return;
            }
            // Clearing the flag lets `startObserver` begin a new chain when the state is shown
            // again.
            if (!observed->isActive) {
                observed->observerRunning = false;
                return;
            }
            controller.captureFrame(*observed);
            controller.scheduleObserverTick(identity);
        }));
}

// Runs after a failed load too, where the capture below turns the failure into a report.
void WorkspaceSceneBackgroundMediaController::sourceTransformDidLoad(
    WorkspaceSceneBackgroundVideoState& state) {
    // A state suspended while its file opened has already stored the metadata, and the next update
    // will use it.
    if (!isOwnActiveState(state)) {
        return;
    }
    // Drops whatever was rendered or queued before the transform and source range were known.
    state.invalidateRenderPipeline(true);
    if (latestVideoPlaybackInput_) {
        updatePlayback(state, *latestVideoPlaybackInput_);
    }
    // With no decoded picture, the capture takes one, starts the retries or reports a failure.
    // During a seek it does nothing, and the completion of the seek captures instead.
    if (state.isSeeking || !state.lastPixelBuffer) {
        captureFrame(state);
    } else {
        scheduleRender(state.lastPixelBuffer, state);
    }
    stateDidChange();
}

// Maps the timeline time to a source time, decides between starting, seeking and leaving the
// player alone, then records this update for the next comparison. Nothing is recorded when there
// is no playable range.
void WorkspaceSceneBackgroundMediaController::updatePlayback(
    WorkspaceSceneBackgroundVideoState& state, const VideoPlaybackInput& input) {
    VideoPlayer& player = *state.player;
    const scene::SceneBackgroundVideoPlayback& playback = input.playback;
    if (!state.sourceRange || !state.preparePlayer(playback, input.videoTrim)) {
        player.pause();
        state.isRunning = false;
        return;
    }
    const double t = input.timelineTime;
    const std::optional<double> h = input.playbackHostTime;
    // Built from the previous update's times, so it has to run before they are overwritten at the
    // end.
    const double c = continuousTimelineTime({state.lastTimelineTime, state.continuousTimelineTime,
                                             state.lastPlaybackHostTime, state.wasTimelinePlaying},
                                            t, input.isPlaying, h);
    state.continuousTimelineTime = c;
    const double cPrime = std::isfinite(c) ? c : 0;
    const VideoPlaybackTarget target =
        videoPlaybackTarget(cPrime, playback,
                            scene::SceneVideoPlaybackTimelineEvaluator::effectiveSourceRange(
                                input.videoTrim ? &*input.videoTrim : nullptr, *state.sourceRange));
    // Before its start on the timeline the video stands still: with a start of 5 s, a playing
    // timeline at 3 s gives false, and at 5 s gives true unless the end has been reached.
    const bool shouldPlay =
        input.isPlaying && !target.reachedEnd && cPrime >= playback.timelineStartSeconds;

    // Must come before the fields below are stored; otherwise the update would be compared with
    // itself and no change would be seen.
    const VideoPlaybackDecision decision = decideVideoPlayback(
        playbackDecisionInput(state, input, target.sourceTime, target.reachedEnd, shouldPlay));
    switch (decision.step) {
        case VideoPlaybackStep::start:
            startPlayer(state, target.sourceTime, h, decision.startsAtPlayerTime);
            break;
        case VideoPlaybackStep::seek:
            seekPlayer(state, target.sourceTime);
            break;
        case VideoPlaybackStep::keep:
            break;
    }

    state.lastRequestedTime = target.sourceTime;
    state.lastTimelineTime = t;
    state.lastPlayback = playback;
    state.lastVideoTrim = input.videoTrim;
    state.lastSourceRange = state.sourceRange;
    state.lastReachedEnd = target.reachedEnd;
    state.wasTimelinePlaying = input.isPlaying;
    state.lastShouldPlay = shouldPlay;
    state.lastPlaybackHostTime = h;
    // Stops a player that was left running, for example at the end of the range. A seek in
    // progress is left alone because `seekPlayer` has already paused the player.
    if (!shouldPlay && !state.isSeeking && (state.isRunning || player.rate() != 0)) {
        player.pause();
        state.isRunning = false;
    }
}

VideoPlaybackDecisionInput WorkspaceSceneBackgroundMediaController::playbackDecisionInput(
    const WorkspaceSceneBackgroundVideoState& state, const VideoPlaybackInput& input, double target,
    bool reachedEnd, bool shouldPlay) {
    const VideoPlayer& player = *state.player;
    const double t = input.timelineTime;
    VideoPlaybackDecisionInput decision;
    decision.shouldPlay = shouldPlay;
    decision.isTimelinePlaying = input.isPlaying;
    // On the first update, or after a suspension, the remembered values are empty, which counts as
    // changed.
    decision.configurationChanged = !state.lastPlayback || *state.lastPlayback != input.playback ||
                                    !trimEqual(state.lastVideoTrim, input.videoTrim) ||
                                    !state.lastSourceRange ||
                                    *state.lastSourceRange != *state.sourceRange;
    decision.timelineWentBack = state.lastTimelineTime && *state.lastTimelineTime > t + kEpsilon;
    // Set by movement in either direction, the ordinary advance of a playing timeline included, so
    // on its own it does not mean that the user moved the time.
    decision.timelineJumped =
        !state.lastTimelineTime || std::abs(*state.lastTimelineTime - t) > kEpsilon;
    decision.reachedEnd = reachedEnd;
    decision.target = target;
    decision.playbackHostTime = input.playbackHostTime;
    decision.loops = input.playback.loops;
    decision.hasRequestedTime = state.lastRequestedTime.has_value();
    decision.lastShouldPlay = state.lastShouldPlay;
    decision.wasTimelinePlaying = state.wasTimelinePlaying;
    decision.lastReachedEnd = state.lastReachedEnd;
    decision.isRunning = state.isRunning;
    decision.isSeeking = state.isSeeking;
    decision.pendingSeekTime = state.pendingSeekTime;
    decision.playbackAnchorHostTime = state.lastPlaybackAnchorHostTime;
    // Both tests are needed: the rate is also 0 when the clock runs on past the end of a range
    // that does not loop, and that player has not been stopped.
    decision.playerStopped = player.rate() == 0 && !player.isRunning();
    decision.playerTimeIsFinite = std::isfinite(player.currentTime());
    return decision;
}

void WorkspaceSceneBackgroundMediaController::startPlayer(WorkspaceSceneBackgroundVideoState& state,
                                                          double target,
                                                          std::optional<double> hostTime,
                                                          bool startsAtPlayerTime) {
    VideoPlayer& player = *state.player;
    double startTime = target;
    // Starting from the player's own position avoids a jump to the computed target; the target is
    // used if that position is not finite.
    if (startsAtPlayerTime) {
        const double current = player.currentTime();
        startTime = std::isfinite(current) ? current : target;
    }
    // The old picture stays on show until the first one from the new position is rendered.
    state.invalidateRenderPipeline(false);
    // Makes the completion of an earlier seek outdated before it is cancelled; otherwise that
    // completion would pause the player just started.
    ++state.seekSequence;
    player.cancelPendingSeeks();
    state.isSeeking = false;
    state.pendingSeekTime.reset();
    // Lets the first picture after the start through even if its time equals that of the last one
    // captured.
    state.lastCapturedTime.reset();
    player.start(startTime, hostTime);
    state.isRunning = true;
    state.lastPlaybackAnchorHostTime = hostTime;
    stateDidChange();
}

void WorkspaceSceneBackgroundMediaController::seekPlayer(WorkspaceSceneBackgroundVideoState& state,
                                                         double target) {
    VideoPlayer& player = *state.player;
    state.invalidateRenderPipeline(false);
    const std::uint64_t identity = state.identity;
    const std::uint64_t sequence = ++state.seekSequence;
    player.pause();
    state.isRunning = false;
    player.cancelPendingSeeks();
    // Set before the change is announced, so that listeners already see the seek; captures are
    // held back until it completes.
    state.isSeeking = true;
    state.pendingSeekTime = target;
    stateDidChange();
    player.seek(target, weakly(self_, [identity, sequence](
                                          WorkspaceSceneBackgroundMediaController& controller,
                                          bool finished) {
                    auto* seeking = controller.state(identity);
                    // A later seek, a start or a suspension has raised the number, and the state
                    // now belongs to that.
                    if (seeking == nullptr || seeking->seekSequence != sequence) {
                        return;
                    }
                    // Cleared ahead of the capture below, which returns at once while a seek is
                    // marked as running.
                    seeking->isSeeking = false;
                    seeking->pendingSeekTime.reset();
                    seeking->lastCapturedTime.reset();
                    if (finished) {
                        controller.captureFrame(*seeking);
                    }
                    seeking->player->pause();
                    seeking->isRunning = false;
                    controller.stateDidChange();
                }));
}

// Reports once, although the observer comes back here at each tick; the flag holds until the
// pipeline is next cleared with its frame.
void WorkspaceSceneBackgroundMediaController::reportFailure(
    WorkspaceSceneBackgroundVideoState& state) {
    if (state.reportedFailure) {
        return;
    }
    qCCritical(sceneBackgroundMediaLog, "Background video decoding failed.");
    // This call resets `reportedFailure`, so the flag has to be set after it. In the other order
    // the failure would be logged again at each tick.
    state.invalidateRenderPipeline(true);
    state.reportedFailure = true;
    if (frameHandler_) {
        frameHandler_(nullptr, state.url, state.reference);
    }
    stateDidChange();
}

// Takes the picture due now from the player and sends it to be rendered if it is new. The
// observer, updates, retries and finished seeks all come through here, so repeated calls must cost
// little.
void WorkspaceSceneBackgroundMediaController::captureFrame(
    WorkspaceSceneBackgroundVideoState& state) {
    if (!isOwnActiveState(state) || state.isSeeking) {
        return;
    }
    if (state.sourceLoadFailed || state.player->hasFailed()) {
        reportFailure(state);
        return;
    }
    const std::optional<VideoDecodedFrame> frame =
        state.player->configuration() ? state.player->currentFrame() : std::nullopt;
    if (!frame || !frame->image) {
        retryFirstFrame(state);
        return;
    }
    // A picture has arrived, so the chain of retries is no longer needed.
    if (state.firstFrameRetryTask) {
        state.firstFrameRetryTask->request_stop();
        state.firstFrameRetryTask.reset();
    }
    // Time alone would not do: a paused picture decoded again for a larger box has the same time
    // but a new image, and must be rendered.
    if (state.lastCapturedTime && *state.lastCapturedTime == frame->time &&
        state.lastPixelBuffer == frame->image) {
        return;
    }
    state.lastCapturedTime = frame->time;
    // The exchange moves the old buffer out of the state, so that the release sees the true number
    // of holders.
    releaseVideoFrameOffWindowThread(scheduler_,
                                     std::exchange(state.lastPixelBuffer, frame->image));
    state.lastPixelBufferOpaque = frame->opaque;
    state.firstFrameLoadFailed = false;
    // Until the transform is known the picture is only kept; `sourceTransformDidLoad` renders it
    // later.
    if (state.hasLoadedSourceTransform) {
        scheduleRender(frame->image, state);
    }
}

// Starts the faster polling only while nothing has been decoded or shown. After the retries have
// given up, the failure flag keeps them from starting over, while the observer goes on looking and
// clears the flag if a picture does arrive.
void WorkspaceSceneBackgroundMediaController::retryFirstFrame(
    WorkspaceSceneBackgroundVideoState& state) {
    if (state.firstFrameRetryTask || !state.isActive || state.isSeeking || state.lastFrame ||
        state.lastPixelBuffer || state.firstFrameLoadFailed) {
        return;
    }
    std::stop_source task;
    // Copies of a stop source share one state, so a stop requested through this member also
    // reaches the copy held by the delayed callback.
    state.firstFrameRetryTask = task;
    stateDidChange();
    scheduleFirstFrameRetry(state.identity, task, 0);
}

void WorkspaceSceneBackgroundMediaController::scheduleFirstFrameRetry(std::uint64_t identity,
                                                                      std::stop_source task,
                                                                      int count) {
    scheduler_.performOnMainThreadAfter(
        kFirstFrameRetryInterval,
        weakly(self_, [identity, task, count](WorkspaceSceneBackgroundMediaController& controller) {
            auto* retrying = controller.state(identity);
            if (task.stop_requested() || retrying == nullptr || !retrying->isActive ||
                retrying->isSeeking) {
                return;
            }
            // This cannot start a second chain of retries, because `firstFrameRetryTask` is still
            // set.
            controller.captureFrame(*retrying);
            if (retrying->lastPixelBuffer || retrying->lastFrame) {
                return;
            }
            // Counting starts at 0, so with a limit of 3 the captures run at counts 0, 1 and 2,
            // and the last one gives up.
            if (count + 1 >= kFirstFrameAttempts) {
                // The capture above may have reported a broken stream, which clears the task; the
                // failure is then not recorded a second time.
                if (retrying->firstFrameRetryTask) {
                    retrying->firstFrameRetryTask.reset();
                    retrying->firstFrameLoadFailed = true;
                    controller.stateDidChange();
                }
                return;
            }
            controller.scheduleFirstFrameRetry(identity, task, count + 1);
        }));
}

// Keeps only the newest waiting request, so slow rendering drops frames instead of falling behind:
// while 7 renders, 8 waits, and if 9 arrives 8 is discarded and 9 follows 7.
void WorkspaceSceneBackgroundMediaController::scheduleRender(
    std::shared_ptr<const engine::ImageData> frame, WorkspaceSceneBackgroundVideoState& state) {
    ++state.frameSequence;
    WorkspaceSceneBackgroundVideoRenderRequest request;
    // Compared before `frame` is moved from below. The opacity flag describes the last captured
    // picture only, so any other frame is treated as not opaque.
    request.frameOpaque = frame == state.lastPixelBuffer && state.lastPixelBufferOpaque;
    request.placesDirectly = placesVideoFramesDirectly_;
    request.frame = std::move(frame);
    request.presentation = state.presentation;
    request.backgroundColor = state.backgroundColor;
    request.rasterSize = state.rasterSize;
    request.sourceTransform = state.sourceTransform;
    request.verticalScrollProgress = state.verticalScrollProgress;
    request.generation = state.renderGeneration;
    request.sequence = state.frameSequence;
    if (state.pendingFrame) {
        releaseVideoFrameOffWindowThread(scheduler_, std::move(state.pendingFrame->frame));
    }
    state.pendingFrame = std::move(request);
    startPendingRender(state);
}

void WorkspaceSceneBackgroundMediaController::startPendingRender(
    WorkspaceSceneBackgroundVideoState& state) {
    // One render at a time per state; `completeRender` calls this again to start the request that
    // waited.
    if (state.renderTask || !state.pendingFrame) {
        return;
    }
    WorkspaceSceneBackgroundVideoRenderRequest request = std::move(*state.pendingFrame);
    state.pendingFrame.reset();
    std::stop_source task;
    state.activeRenderSequence = request.sequence;
    state.renderTask = task;
    const std::uint64_t identity = state.identity;
    auto complete =
        weakly(self_, [identity](WorkspaceSceneBackgroundMediaController& controller,
                                 std::shared_ptr<engine::Image> image,
                                 const WorkspaceSceneBackgroundVideoRenderRequest& done) {
            if (auto* rendered = controller.state(identity)) {
                controller.completeRender(std::move(image), done, *rendered);
            }
        });
    // The result comes back without the scheduler, which may be gone when a late composition
    // ends; `complete` holds the controller weakly and is run on the main thread only.
    scheduler_.runInBackground([worker = renderWorker_, request, task, complete] {
        WorkspaceSceneBackgroundVideoRenderRequest answered = request;
        std::shared_ptr<engine::Image> image;
        // A frame shown as it is goes out in its own pixels, shared, with no pass over them.
        if (answered.placement = directVideoFramePlacement(request); answered.placement) {
            image = std::make_shared<engine::Image>();
            image->replace(request.frame);
        } else {
            // An empty result becomes a null image, which `completeRender` treats as a failed
            // picture if the request still applies.
            std::optional<engine::ImageData> composed = worker->image(request, task.get_token());
            image = composed ? engine::Image::make(std::move(*composed)) : nullptr;
        }
        // The answer goes back without the decoded frame, which is freed here, on the worker
        // (a frame shown as it is lives on in its image).
        answered.frame.reset();
        support::postToMainThread(
            [complete, image, answered]() mutable { complete(std::move(image), answered); });
    });
    stateDidChange();
}

void WorkspaceSceneBackgroundMediaController::completeRender(
    std::shared_ptr<engine::Image> image, const WorkspaceSceneBackgroundVideoRenderRequest& request,
    WorkspaceSceneBackgroundVideoState& state) {
    // The render was cancelled, and another may have taken its place. Returning before the reset
    // leaves that one's task untouched.
    if (!state.activeRenderSequence || *state.activeRenderSequence != request.sequence) {
        return;
    }
    state.activeRenderSequence.reset();
    state.renderTask.reset();
    // The inputs may have changed while the worker was busy, so a picture is accepted only if it
    // matches the state as it is now. The sequence test also keeps an older picture from replacing
    // a newer one.
    if (isOwnActiveState(state) && request.generation == state.renderGeneration &&
        request.presentation == state.presentation &&
        request.backgroundColor == state.backgroundColor &&
        request.rasterSize == state.rasterSize &&
        request.sourceTransform == state.sourceTransform &&
        request.verticalScrollProgress == state.verticalScrollProgress &&
        request.sequence > state.installedSequence) {
        if (image) {
            // For the benchmarks that count the video frames the canvas is given while playing.
            support::PerformanceTrace::mark("video.frame.installed");
            state.installedSequence = request.sequence;
            state.lastFrame = image;
            state.lastFramePlacement = request.placement;
            state.firstFrameLoadFailed = false;
        } else {
            // With no image the old picture is removed too, and the handler below receives null.
            state.lastFrame.reset();
            state.lastFramePlacement.reset();
            state.firstFrameLoadFailed = true;
        }
        if (frameHandler_) {
            frameHandler_(image, state.url, state.reference);
        }
    }
    // Reached even when the result was refused, or the request waiting behind it would not be
    // started.
    startPendingRender(state);
    stateDidChange();
}

}  // namespace mirel::canvas
