/*
 * Turns host clock readings into loop times, hands each one to the sink and records it once the
 * sink accepts it. start() shows the first frame and stores an anchor, advance() computes later
 * frames from that anchor, and pause(), a refused frame or a detached sink ends in
 * stopAtLastFrame(), which settles on the last accepted frame. Between playbacks,
 * reconcileSettledTime() moves the resting time that the next start() compares with.
 */
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"

#include <chrono>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineTolerances.h"
#include "Mirel/Timeline/Playback/PlaybackFrameApplying.h"
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"

namespace mirel::timeline {

namespace {
constexpr double kPublishInterval = 1.0 / 15.0;
}  // namespace

double WorkspaceScenePlaybackCoordinator::steadyHostTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

WorkspaceScenePlaybackCoordinator::WorkspaceScenePlaybackCoordinator(
    std::function<const scene::SceneDocument&()> currentDocument, std::function<double()> hostClock)
    : currentDocument_(std::move(currentDocument)),
      hostClock_(hostClock ? std::move(hostClock) : std::function<double()>(&steadyHostTime)),
      clock_(new WorkspacePlaybackPresentationClock()) {}

WorkspaceScenePlaybackCoordinator::~WorkspaceScenePlaybackCoordinator() {
    delete clock_;
}

bool WorkspaceScenePlaybackCoordinator::start(double time, double duration) {
    if (!std::isfinite(time) || !std::isfinite(duration) || !(duration > 0))
        return false;
    if (sink_ == nullptr)
        return false;
    const scene::SceneDocument& document = currentDocument_();
    double s = std::min(duration, std::max(time, 0.0));
    // Starting where the playhead rests keeps the unwrapped time: in a loop of 10 s, paused at 2
    // with a continuous time of 12, start(2) goes on from 12, while start(5) begins anew at 5.
    double c =
        std::fabs(s - authoritativeTime_) <= kTimelineTolerance ? clock_->continuousTime() : s;
    double now = hostClock_();
    // The frame is shown before any state changes, so a refusal leaves the previous state, a
    // running playback included, as it was.
    if (!sink_->applyPlaybackFrame(document, s, true, now))
        return false;
    authoritativeTime_ = s;
    clock_->present(s, c);
    ActivePlayback playback;
    playback.document = document;
    playback.startTime = s;
    playback.duration = duration;
    playback.anchorTimestamp = now;
    playback.lastTargetTimestamp = now;
    playback.lastRenderedTime = s;
    playback.continuousStartTime = c;
    playback.lastRenderedContinuousTime = c;
    playback.lastCycleIndex = std::floor(s / duration);
    playback.lastUIPublishTimestamp = now;
    active_ = std::move(playback);
    return true;
}

// Needs active_ to be set. The document is moved out before reset() destroys it, and time and
// clock are settled before the sink is called.
WorkspaceScenePlaybackClockUpdate WorkspaceScenePlaybackCoordinator::stopAtLastFrame(bool askSink) {
    double last = active_->lastRenderedTime;
    double lastContinuous = active_->lastRenderedContinuousTime;
    scene::SceneDocument document = std::move(active_->document);
    active_.reset();
    authoritativeTime_ = last;
    clock_->present(last, lastContinuous);
    if (askSink && sink_ != nullptr)
        sink_->applyPlaybackFrame(document, last, false, std::nullopt);
    return {last, last, false, true};
}

std::optional<WorkspaceScenePlaybackClockUpdate> WorkspaceScenePlaybackCoordinator::advance(
    double x) {
    if (!std::isfinite(x) || !active_)
        return std::nullopt;
    if (sink_ == nullptr)
        return stopAtLastFrame(false);
    ActivePlayback& p = *active_;
    if (!p.anchorTimestamp) {
        p.anchorTimestamp = x;
        p.lastTargetTimestamp = x;
        p.lastUIPublishTimestamp = x;
        return std::nullopt;
    }
    if (p.lastTargetTimestamp && x < *p.lastTargetTimestamp) {
        // The host clock stepped back: continue from the last frame shown, without a frame.
        p.startTime = p.lastRenderedTime;
        p.continuousStartTime = p.lastRenderedContinuousTime;
        p.anchorTimestamp = x;
        p.lastTargetTimestamp = x;
        p.lastUIPublishTimestamp = x;
        p.lastCycleIndex = std::floor(p.lastRenderedTime / p.duration);
        return std::nullopt;
    }
    // Measured from the anchor and not summed per frame, so rounding does not build up. With start
    // 8, 5 s elapsed and a loop of 10, unwrapped is 13, t is 3 and the cycle goes from 0 to 1.
    double elapsed = std::max(x - *p.anchorTimestamp, 0.0);
    double unwrapped = p.startTime + elapsed;
    double t = std::fmod(unwrapped, p.duration);
    if (!std::isfinite(t))
        return stopAtLastFrame(true);
    p.lastTargetTimestamp = x;
    if (!sink_->applyPlaybackFrame(p.document, t, true, x))
        return stopAtLastFrame(true);
    double cycle = std::floor(unwrapped / p.duration);
    bool wrapped = cycle > p.lastCycleIndex;
    double continuous = p.continuousStartTime + elapsed;
    p.lastRenderedTime = t;
    p.lastRenderedContinuousTime = continuous;
    p.lastCycleIndex = cycle;
    authoritativeTime_ = t;
    clock_->present(t, continuous);
    WorkspaceScenePlaybackClockUpdate update{t, std::nullopt, wrapped, false};
    // A wrap is published at once; otherwise 50 ms since the last publication is too soon and 70
    // ms is enough.
    if (wrapped || !p.lastUIPublishTimestamp || x - *p.lastUIPublishTimestamp >= kPublishInterval) {
        p.lastUIPublishTimestamp = x;
        update.publishedTime = t;
    }
    return update;
}

double WorkspaceScenePlaybackCoordinator::pause() {
    if (!active_)
        return authoritativeTime_;
    return stopAtLastFrame(true).time;
}

void WorkspaceScenePlaybackCoordinator::reconcileSettledTime(double time) {
    if (active_ || !std::isfinite(time))
        return;
    // Within the tolerance nothing is touched, so the continuous time survives for a resume in
    // place; a larger move resets it to the given time.
    if (std::fabs(time - authoritativeTime_) > kTimelineTolerance) {
        authoritativeTime_ = time;
        clock_->present(time);
    }
}

}  // namespace mirel::timeline
