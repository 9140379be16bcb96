#pragma once

#include <optional>

#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

// What articulation editing reads of the workspace's timeline. Main thread only.
class WorkspaceArticulationTimelineReading {
public:
    virtual ~WorkspaceArticulationTimelineReading() = default;
    virtual bool isPlaying() const = 0;
    // The time playback started from, the one the inspector shows while playing.
    virtual double inspectorPlaybackTime() const = 0;
    virtual double currentTime() const = 0;
    virtual bool hasUnsupportedAnimationData() const = 0;
    virtual bool hasPendingTimelineMutation() const = 0;
    virtual bool hasClipDragPreview() const = 0;
    // The time the pointer skims on the timeline, if it does.
    virtual std::optional<double> skimmerTime() const = 0;
    // The canonical document changed (an articulation commit ended).
    virtual void documentDidChange() = 0;
};

// What articulation editing needs of the workspace device model it is part of: its selection,
// its failure presentation and its mutation bracket. Main thread only.
class WorkspaceArticulationDeviceHosting {
public:
    virtual ~WorkspaceArticulationDeviceHosting() = default;
    // The selected instance as the canonical document stores it.
    virtual std::optional<scene::SceneDeviceInstance> canonicalSelectedDevice() const = 0;
    // Brings the selection in line with the current document.
    virtual void synchronizeSelection() = 0;
    virtual void present(const scene::ProjectOperationFailure& failure) = 0;
    // Shows what a failed save of the person's edit became (nothing for a cancellation,
    // `fallback` for a failure of no project kind); a save the project moved past names who
    // wrote the revision it met.
    virtual void presentEditFailure(const std::exception_ptr& failure,
                                    const scene::ProjectOperationFailure& fallback) = 0;
    // The model is mutating between these two calls.
    virtual void beginMutation() = 0;
    virtual void finishMutation() = 0;
};

}  // namespace mirel::workspace
