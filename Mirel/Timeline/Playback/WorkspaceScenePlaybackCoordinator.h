#pragma once

#include <QPointer>
#include <functional>
#include <optional>

#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::timeline {

class PlaybackFrameApplying;
class WorkspacePlaybackPresentationClock;

// What one display frame of playback tells the timeline model.
struct WorkspaceScenePlaybackClockUpdate {
    // The frame's timeline time; once stopped, the time of the last frame shown.
    double time = 0;
    // Present when the model should move its playhead on this frame.
    std::optional<double> publishedTime;
    bool didWrap = false;
    bool didStop = false;

    friend bool operator==(const WorkspaceScenePlaybackClockUpdate&,
                           const WorkspaceScenePlaybackClockUpdate&) = default;
};

// Drives playback frame by frame from the display: each frame's time is the start time plus the
// host time elapsed since the anchor, wrapped around the loop length, and is shown by the frame
// sink (the canvas) at once. The timeline model is told at most every 1/15 s and on every wrap;
// the presentation clock gets every frame. Main thread only.
class WorkspaceScenePlaybackCoordinator {
public:
    // `currentDocument` reads the workspace's current document; `hostClock` gives the host time
    // in seconds on the steady clock (replaceable for tests).
    explicit WorkspaceScenePlaybackCoordinator(
        std::function<const scene::SceneDocument&()> currentDocument,
        std::function<double()> hostClock = {});
    ~WorkspaceScenePlaybackCoordinator();

    // The canvas attaches itself here; nullptr detaches. Not owned.
    void setSink(PlaybackFrameApplying* sink) { sink_ = sink; }
    PlaybackFrameApplying* sink() const { return sink_; }

    // Starts playing at `time` with a loop of `duration`; false when nothing started (no sink,
    // a non-finite time, a duration not positive and finite, or the first frame refused).
    bool start(double time, double duration);
    // Shows the frame for host time `hostTime`; absent when there is nothing to tell the model.
    std::optional<WorkspaceScenePlaybackClockUpdate> advance(double hostTime);
    // Ends playback and returns the time it stopped at (the last frame shown).
    double pause();
    // Where the paused playhead stands; moves of up to 1e-6 s are ignored.
    void reconcileSettledTime(double time);

    bool isActive() const { return active_.has_value(); }
    // The time of the frame last shown or settled on.
    double authoritativeTime() const { return authoritativeTime_; }
    WorkspacePlaybackPresentationClock& presentationClock() const { return *clock_; }

    // Seconds on the steady clock.
    static double steadyHostTime();

private:
    struct ActivePlayback {
        scene::SceneDocument document;
        double startTime = 0;
        double duration = 0;
        std::optional<double> anchorTimestamp;
        std::optional<double> lastTargetTimestamp;
        double lastRenderedTime = 0;
        double continuousStartTime = 0;
        double lastRenderedContinuousTime = 0;
        double lastCycleIndex = 0;
        std::optional<double> lastUIPublishTimestamp;
    };

    WorkspaceScenePlaybackClockUpdate stopAtLastFrame(bool askSink);

    std::function<const scene::SceneDocument&()> currentDocument_;
    std::function<double()> hostClock_;
    PlaybackFrameApplying* sink_ = nullptr;
    std::optional<ActivePlayback> active_;
    double authoritativeTime_ = 0;
    WorkspacePlaybackPresentationClock* clock_;
};

}  // namespace mirel::timeline
