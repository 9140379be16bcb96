#include "Mirel/Timeline/Model/WorkspaceTimelineTypes.h"

#include "Mirel/Timeline/Model/WorkspaceTimelinePendingMutation.h"

namespace mirel::timeline {

const char* hintKey(WorkspaceCameraEditAvailability availability) {
    switch (availability) {
        case WorkspaceCameraEditAvailability::available:
            return "";
        case WorkspaceCameraEditAvailability::timelineBusy:
            return "workspace.camera.timeline.busy";
        case WorkspaceCameraEditAvailability::unsupportedAnimationData:
            return "workspace.camera.timeline.unsupported";
    }
    return "";
}

std::int64_t expectedRevision(const WorkspaceTimelinePendingMutation& mutation) {
    return std::visit([](const auto& entry) { return entry.expectedRevision; }, mutation);
}

}  // namespace mirel::timeline
