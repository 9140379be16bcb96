#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

namespace mirel::workspace {

// Whether the camera may be edited directly now: yes; not while the timeline is busy (a timeline
// edit pending or being saved, a clip being dragged, the timeline being skimmed); or never, while
// the document holds animation data this editor cannot edit.
enum class WorkspaceCameraEditAvailability { available, timelineBusy, unsupportedAnimationData };

// The text key that explains an availability; none for `available`.
std::optional<std::string> hintKey(WorkspaceCameraEditAvailability availability);

// What the camera inspector reads of the workspace's timeline and asks of it: the camera edit
// availability that gates its controls, and the timing of the selected camera clip that its
// animation adjustment edits. The timeline model implements it; an inspector without one treats
// camera edits as available and no clip as selected. Main thread only.
class WorkspaceCameraTimelineEditing {
public:
    virtual ~WorkspaceCameraTimelineEditing() = default;

    virtual WorkspaceCameraEditAvailability cameraEditAvailability() const = 0;
    // The selected camera clip, none when no clip is selected or it no longer exists.
    virtual std::optional<scene::SceneCameraAnimationClip> selectedClip() const = 0;
    // The clip whose details are focused.
    virtual std::optional<std::string> focusedClipID() const = 0;
    virtual bool hasUnsupportedAnimationData() const = 0;
    // Timeline edits are queued, being saved, or a label position is being saved.
    virtual bool hasPendingTimelineMutation() const = 0;
    // The durations (seconds) `clip` may take without reaching the next camera clip.
    virtual std::pair<double, double> allowedTimingDurationRange(
        const scene::SceneCameraAnimationClip& clip) const = 0;
    // Queues one timing change of the selected clip carrying what differs from it (nothing when
    // nothing differs); pauses playback first. With a timing edit open on that clip, it is that
    // edit's commit: what differs from the clip as the person saw it when the edit began.
    virtual void updateSelectedAnimationTiming(
        std::optional<scene::SceneCameraAnimationEasingPreset> easing,
        std::optional<double> durationSeconds, std::optional<bool> jumpCut) = 0;
    // The commit of the open timing edit: `durationSeconds` saved onto the clip it began on,
    // `clipID`, whichever clip is selected now, from that clip as the person saw it when the
    // edit began. That clip gone, nothing is saved and the person is told.
    virtual void commitAnimationTimingEdit(const std::string& clipID, double durationSeconds) = 0;
    // A timing change made on the clip `clipID` as the person sees it now, outside any timing
    // edit (the easing picked, the jump cut switched): queued behind a change still being saved,
    // saved onto that clip with only what differs from it, and never the commit of a timing edit
    // left open. That clip gone, nothing is saved and the person is told.
    virtual void updateAnimationTiming(
        const std::string& clipID, std::optional<scene::SceneCameraAnimationEasingPreset> easing,
        std::optional<double> durationSeconds, std::optional<bool> jumpCut) = 0;
    // A typed or dragged change of the selected clip's duration as one interaction, from its
    // first key or move to its commit (commitAnimationTimingEdit or the next
    // updateSelectedAnimationTiming) or its end with
    // nothing saved: the timeline keeps the clip as the person sees it now as the commit's base
    // and takes no history step under it. A timeline without interactions of its own keeps none.
    virtual void beginSelectedAnimationTimingEdit() {}
    virtual void endSelectedAnimationTimingEdit() {}
    // Calls `onChange` on the main thread whenever a value above may have changed, for as long
    // as `context` lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace mirel::workspace
