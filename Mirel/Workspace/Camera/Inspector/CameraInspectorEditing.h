#pragma once

#include <QPointer>
#include <any>
#include <functional>

#include "Mirel/Widgets/WorkspaceInspectorEditSessionCallbacks.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::widgets {
class WorkspaceInspectorValueField;
}

namespace mirel::workspace {

// How the camera inspector's controls edit the camera model. A kit control keeps the model's
// inspector edit session in a std::any; these helpers make and read it.
namespace CameraInspectorEditing {

using Read = std::function<double(const scene::SceneCameraSettings&)>;
using Write = std::function<void(scene::SceneCameraSettings&, double)>;

// The session a kit control handed back, or null.
const WorkspaceCameraModel::InspectorEditSession* session(const std::any* any);

// Whether two sessions edit the same camera: the same animation endpoints, or both the authored
// camera (the revision and stored cameras an adoption moves on do not count). Any other kind of
// session counts as the same.
bool sameTarget(const std::any& earlier, const std::any& now);

// A continuous control over one number: begin opens an inspector edit session, the start value
// is read from its baseline, previews write the number into a copy of the baseline, commit ends
// the session. Does nothing once the model is gone.
widgets::WorkspaceInspectorEditSessionCallbacks numberCallbacks(
    QPointer<WorkspaceCameraModel> model, Read read, Write write);

// Escape in `field`'s box while the person has typed there runs `cancel` before the box puts
// its shown value back: the typed session ends with the owner, saving nothing.
void cancelTypingOnEscape(widgets::WorkspaceInspectorValueField& field,
                          std::function<void()> cancel);

// A switch or one-click action: previews the change on the presented camera (nothing when no
// edit is allowed now) and commits it at once to the current edit target.
void applyOneShot(WorkspaceCameraModel& model, const WorkspaceCameraModel::Mutation& mutation);

}  // namespace CameraInspectorEditing

}  // namespace mirel::workspace
