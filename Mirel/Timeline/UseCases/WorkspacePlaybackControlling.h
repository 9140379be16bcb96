#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Workspace/Views/WorkspacePlaybackCommanding.h"

namespace mirel::timeline {

using workspace::WorkspaceTimelineNavigationAction;

// The playback state of an open workspace as the playback use case drives it. Main thread only.
class WorkspacePlaybackControlling {
public:
    virtual ~WorkspacePlaybackControlling() = default;
    virtual std::string documentProjectID() const = 0;
    virtual std::int64_t documentRevision() const = 0;
    virtual double documentDuration() const = 0;
    virtual double currentTime() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool canPlay() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
};

// The playhead of an open workspace as the navigation use case moves it. Main thread only.
class WorkspaceTimelineNavigating {
public:
    virtual ~WorkspaceTimelineNavigating() = default;
    virtual std::string documentProjectID() const = 0;
    virtual std::int64_t documentRevision() const = 0;
    virtual double currentTime() const = 0;
    virtual bool canNavigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) const = 0;
    virtual void navigateWorkspaceTimeline(WorkspaceTimelineNavigationAction action) = 0;
};

}  // namespace mirel::timeline
