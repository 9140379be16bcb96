/*
 * Works out, for one timeline update, which time the video follows, where that falls in the
 * source, and whether the player is left alone, started or sought. The followed time is the input
 * to the source position, whose target and end flag have their counterparts in the decision's
 * input. Nothing is remembered here, so the caller has to pass in what the previous update left.
 * An empty optional mostly means that there was no such update.
 */
#include "Mirel/Canvas/Live/Playback/VideoPlaybackDecision.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {

namespace {

// A player that should run but stands still (the end of a range that does not loop) this long
// after it was started is started again.
constexpr double kStalledPlayerRestartSeconds = 0.5;

VideoPlaybackDecision decideWhilePlaying(const VideoPlaybackDecisionInput& in) {
    const bool keepsRunning = in.hasRequestedTime && !in.configurationChanged &&
                              !in.timelineWentBack && in.lastShouldPlay.value_or(false) &&
                              in.wasTimelinePlaying.value_or(false);
    const std::optional<double>& h = in.playbackHostTime;
    const std::optional<double>& anchor = in.playbackAnchorHostTime;
    // With an anchor at 10.0, a stopped player is left alone at 10.4 and started again from 10.5
    // on.
    const bool stalled = h && anchor && in.playerStopped &&
                         *h - *anchor >= kStalledPlayerRestartSeconds && !in.loops;
    if (keepsRunning && in.isRunning && !(h && !anchor) && !stalled) {
        return {};
    }
    const bool forced = in.configurationChanged || in.timelineWentBack;
    // Comparing with false is not the same as negating: an empty optional fails it, so a first
    // update starts from the target.
    return {VideoPlaybackStep::start, in.wasTimelinePlaying == false &&
                                          in.lastShouldPlay == false && !forced && !in.isSeeking};
}

VideoPlaybackDecision decideWhileHeld(const VideoPlaybackDecisionInput& in) {
    // Only the update that reaches the end counts, or a held video would ask for a seek on each
    // one.
    const bool newlyAtEnd = in.reachedEnd && !in.lastReachedEnd;
    bool wantsSeek = false;
    bool forced = false;
    if (!in.hasRequestedTime || in.configurationChanged) {
        wantsSeek = true;
        forced = true;
    } else if (!in.isTimelinePlaying && in.wasTimelinePlaying.value_or(false)) {
        wantsSeek = false;  // pausing keeps the picture where the player stands
    } else if (!in.isTimelinePlaying) {
        wantsSeek = !in.playerTimeIsFinite || in.timelineJumped || newlyAtEnd;
        forced = in.timelineWentBack;
    } else {
        // A jump is not asked about here, since a playing timeline moves further than the
        // tolerance in ordinary updates.
        wantsSeek = !in.playerTimeIsFinite || in.timelineWentBack || newlyAtEnd;
        forced = in.timelineWentBack;
    }
    // A seek on its way is replaced only when forced or, while paused, for another target.
    const bool replacesPendingSeek =
        forced || (!in.isTimelinePlaying &&
                   (!in.pendingSeekTime ||
                    std::abs(in.target - *in.pendingSeekTime) > kVideoPlaybackTimeTolerance));
    // While the timeline plays, an unforced seek waits for the one under way. When paused with 2.0
    // pending, a target of 2.001 is left to it but 2.01 replaces it.
    if (wantsSeek && (!in.isSeeking || replacesPendingSeek)) {
        return {VideoPlaybackStep::seek, false};
    }
    return {};
}

}  // namespace

double continuousTimelineTime(const VideoTimelineHistory& previous, double timelineTime,
                              bool isPlaying, std::optional<double> playbackHostTime) {
    const double t = timelineTime;
    const std::optional<double>& h = playbackHostTime;
    // Tested first, because the host clock still advances when the timeline goes back and would
    // carry the old time on.
    if (previous.timelineTime && *previous.timelineTime > t + kVideoPlaybackTimeTolerance) {
        return t;
    }
    if (isPlaying && previous.wasPlaying.value_or(false) && h && previous.playbackHostTime &&
        *h >= *previous.playbackHostTime && previous.continuousTime) {
        // From 5.00 at host time 100.00, an update at 100.02 gives 5.02 even if the timeline says
        // 5.03.
        return *previous.continuousTime + std::max(0.0, *h - *previous.playbackHostTime);
    }
    const bool jumped = !previous.timelineTime ||
                        std::abs(*previous.timelineTime - t) > kVideoPlaybackTimeTolerance;
    const bool holds = isPlaying ? previous.wasPlaying == false && !jumped
                                 : previous.wasPlaying.value_or(false) || !jumped;
    return previous.continuousTime && holds ? *previous.continuousTime : t;
}

VideoPlaybackTarget videoPlaybackTarget(double continuousTime,
                                        const scene::SceneBackgroundVideoPlayback& playback,
                                        const scene::SceneVideoPlaybackSourceRange& range) {
    const double elapsed = std::max(0.0, continuousTime - playback.timelineStartSeconds);
    const double start = range.startSeconds;
    const double duration = range.durationSeconds;
    VideoPlaybackTarget target;
    // A looping range without length takes the other branch, which holds at the start and reports
    // the end.
    if (playback.loops && duration > 0) {
        target.sourceTime = start + scene::SceneVideoPlaybackTimelineEvaluator::loopPosition(
                                        playback.sourceTimeOffsetSeconds + elapsed, duration)
                                        .sourceOffset;
    } else {
        target.sourceTime =
            std::min(start + playback.sourceTimeOffsetSeconds + elapsed,
                     std::max(start, start + duration - kVideoPlaybackTimeTolerance));
        // Measured against the full duration, so the flag comes slightly after the position stops:
        // in a range of 10 from 2, 9.999 elapsed without offset is already held at about 11.9983
        // but not yet at the end.
        target.reachedEnd = duration <= 0 || duration <= playback.sourceTimeOffsetSeconds + elapsed;
    }
    target.sourceTime = std::isfinite(target.sourceTime) ? std::max(0.0, target.sourceTime) : 0;
    return target;
}

VideoPlaybackDecision decideVideoPlayback(const VideoPlaybackDecisionInput& input) {
    return input.shouldPlay ? decideWhilePlaying(input) : decideWhileHeld(input);
}

}  // namespace mirel::canvas
