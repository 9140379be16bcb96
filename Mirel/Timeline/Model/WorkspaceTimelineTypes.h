#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraEditTarget.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::timeline {

// The camera editor owns the edit target and availability types; the timeline answers with them.
using workspace::WorkspaceCameraEditAvailability;
using workspace::WorkspaceCameraEditTarget;
using workspace::WorkspaceTimelineEndpointReference;

// What the camera view presents when no skimmer is shown.
enum class WorkspaceTimelinePresentationContext { playhead, selectedKeyframe, authoredCamera };

// The selected clip and, when a keyframe is selected, which of its two ends.
struct WorkspaceTimelineSelection {
    std::string clipID;
    std::optional<scene::SceneCameraAnimationEndpoint> endpoint;

    friend bool operator==(const WorkspaceTimelineSelection&,
                           const WorkspaceTimelineSelection&) = default;
};

// The keyframe shown and edited (`primary`) and every endpoint an edit of it writes, the primary
// included, once each, in timeline order.
struct WorkspaceTimelineKeyframeSelection {
    WorkspaceTimelineEndpointReference primary;
    std::vector<WorkspaceTimelineEndpointReference> targets;

    friend bool operator==(const WorkspaceTimelineKeyframeSelection&,
                           const WorkspaceTimelineKeyframeSelection&) = default;
};

enum class WorkspaceTimelineClipDragKind { move, resizeStart, resizeEnd };

// A clip drawn at dragged times instead of its stored ones.
struct WorkspaceTimelineClipDragPreview {
    std::string clipID;
    WorkspaceTimelineClipDragKind kind = WorkspaceTimelineClipDragKind::move;
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const WorkspaceTimelineClipDragPreview&,
                           const WorkspaceTimelineClipDragPreview&) = default;
};

// The timeline state captured when a clip drag began, restored when it is cancelled.
struct WorkspaceTimelineClipDragOrigin {
    std::int64_t expectedRevision = 0;
    // The dragged clip as stored when the drag began: what the drag's save changes from.
    std::optional<scene::SceneCameraAnimationClip> clip;
    double currentTime = 0;
    WorkspaceTimelinePresentationContext presentationContext =
        WorkspaceTimelinePresentationContext::playhead;
    std::optional<WorkspaceTimelineSelection> selection;
    std::optional<WorkspaceTimelineSelection> explicitEndpointSelection;
    std::optional<std::string> focusedClipID;

    friend bool operator==(const WorkspaceTimelineClipDragOrigin&,
                           const WorkspaceTimelineClipDragOrigin&) = default;
};

// Whether a motion preset of a given length fits at the playhead now, and why not.
struct WorkspaceMotionPresetInsertionAvailability {
    enum class Kind {
        available,
        // The next clip starts too soon: the free time to it and the length asked for.
        insufficientGap,
        timelineBusy,
        unsupportedAnimationData,
        // The length is not a positive finite number.
        invalidDuration,
        // The playhead lies inside a camera clip.
        playheadOccupied,
    };
    Kind kind = Kind::available;
    double availableDuration = 0;
    double requiredDuration = 0;

    bool isAvailable() const { return kind == Kind::available; }
    friend bool operator==(const WorkspaceMotionPresetInsertionAvailability&,
                           const WorkspaceMotionPresetInsertionAvailability&) = default;
};

// Which screen-video trim actions the transport offers now.
struct WorkspaceTimelineVideoTrimActionAvailability {
    bool canDiscardBeforePlayhead = false;
    bool canDiscardAfterPlayhead = false;
    bool canRestoreFullVideo = false;
    bool isTrimmed = false;
    friend bool operator==(const WorkspaceTimelineVideoTrimActionAvailability&,
                           const WorkspaceTimelineVideoTrimActionAvailability&) = default;
};

}  // namespace mirel::timeline
