#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"

namespace mirel::timeline {

// What the camera view presents when no skimmer is shown.
enum class WorkspaceTimelinePresentationContext { playhead, selectedKeyframe, authoredCamera };

// The selected clip and, when a keyframe is selected, which of its two ends.
struct WorkspaceTimelineSelection {
    std::string clipID;
    std::optional<scene::SceneCameraAnimationEndpoint> endpoint;

    friend bool operator==(const WorkspaceTimelineSelection&,
                           const WorkspaceTimelineSelection&) = default;
};

// One end of one camera clip.
struct WorkspaceTimelineEndpointReference {
    std::string clipID;
    std::string targetCameraID;
    scene::SceneCameraAnimationEndpoint endpoint = scene::SceneCameraAnimationEndpoint::start;

    friend bool operator==(const WorkspaceTimelineEndpointReference&,
                           const WorkspaceTimelineEndpointReference&) = default;
};

// The keyframe shown and edited (`primary`) and every endpoint an edit of it writes, the primary
// included, once each, in timeline order.
struct WorkspaceTimelineKeyframeSelection {
    WorkspaceTimelineEndpointReference primary;
    std::vector<WorkspaceTimelineEndpointReference> targets;

    friend bool operator==(const WorkspaceTimelineKeyframeSelection&,
                           const WorkspaceTimelineKeyframeSelection&) = default;
};

enum class WorkspaceCameraEditAvailability { available, timelineBusy, unsupportedAnimationData };

// The hint key camera editors show for an availability, empty when edits are available.
const char* hintKey(WorkspaceCameraEditAvailability availability);

// What a camera edit changes: the authored camera, nothing but a preview, or the camera states
// of clip endpoints against a document revision.
struct WorkspaceCameraEditTarget {
    enum class Kind { authoredCamera, previewOnly, animationEndpoints };
    Kind kind = Kind::authoredCamera;
    // For `animationEndpoints` only.
    WorkspaceTimelineEndpointReference primary;
    std::vector<WorkspaceTimelineEndpointReference> targets;
    std::int64_t expectedRevision = 0;

    friend bool operator==(const WorkspaceCameraEditTarget&,
                           const WorkspaceCameraEditTarget&) = default;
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
