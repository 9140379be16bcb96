#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"

namespace mirel::workspace {

// How device failures reach the person: the text key a banner shows for a failure code, and the
// failure of a device edit that failed for no project reason. Pure; any thread, but `message`
// (the main thread's string tables).
namespace WorkspaceDeviceFailurePresentation {

// "workspace.device.error.*" for `failure`'s code (or for the failure itself, where one code
// stands for several: a read-only project, an empty clipboard); "workspace.device.error.generic"
// for a code without a text of its own.
std::string messageKey(const scene::ProjectOperationFailure& failure);

// "internal_error", "The device operation could not be completed."
scene::ProjectOperationFailure internalFailure();

// The text a banner shows for `failure`: a revision conflict's own sentence (already in the
// interface language, naming who changed the project), the text of messageKey otherwise.
QString message(const scene::ProjectOperationFailure& failure);

}  // namespace WorkspaceDeviceFailurePresentation

}  // namespace mirel::workspace
