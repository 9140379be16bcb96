#pragma once

#include <functional>

class QObject;

namespace mirel::workspace {

// The playhead moves of the timeline's navigation commands.
enum class WorkspaceTimelineNavigationAction {
    jumpToStart,
    previousKeyframe,
    previousFrame,
    nextFrame,
    nextKeyframe,
    jumpToEnd,
};

// Playback and playhead navigation of an open workspace as the window's commands use them (the
// workspace's timeline). Main thread only.
class WorkspacePlaybackCommanding {
public:
    virtual ~WorkspacePlaybackCommanding() = default;

    virtual bool isPlaying() const = 0;
    // Playback may start now.
    virtual bool canPlay() const = 0;
    // Whether `action` would move the playhead now.
    virtual bool canNavigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) const = 0;
    // Pauses while playing, starts playback otherwise.
    virtual void togglePlaybackFromCommand() = 0;
    virtual void navigateTimelineFromCommand(WorkspaceTimelineNavigationAction action) = 0;
    // Calls `onChange` on the main thread whenever a value above may have changed, for as long
    // as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace
