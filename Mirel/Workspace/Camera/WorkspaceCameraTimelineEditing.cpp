/*
 * Maps each edit availability to its text key in a switch without a default, which lets compilers
 * warn about an enumerator left out.
 */
#include "Mirel/Workspace/Camera/WorkspaceCameraTimelineEditing.h"

namespace mirel::workspace {

std::optional<std::string> hintKey(WorkspaceCameraEditAvailability availability) {
    switch (availability) {
        case WorkspaceCameraEditAvailability::available:
            return std::nullopt;
        case WorkspaceCameraEditAvailability::timelineBusy:
            return "workspace.camera.timeline.busy";
        case WorkspaceCameraEditAvailability::unsupportedAnimationData:
            return "workspace.camera.timeline.unsupported";
    }
    // Reached only by a value outside the enumerators.
    return std::nullopt;
}

}  // namespace mirel::workspace
