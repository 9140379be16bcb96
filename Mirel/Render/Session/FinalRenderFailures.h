#pragma once

#include <string_view>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

// The offline render session's own failures: "resource_integrity_failed", not retryable,
// project unchanged, with the texts of their keys in the interface language (looked up when the
// failure is built) and the suggested action of "workspace.export.restoreProjectAction".
namespace FinalRenderFailures {
scene::ProjectOperationFailure failure(std::string_view messageKey);
scene::ProjectOperationFailure invalidCanvas();
scene::ProjectOperationFailure snapshotFailure();
scene::ProjectOperationFailure backgroundFailure();
scene::ProjectOperationFailure environmentFailure();
scene::ProjectOperationFailure deviceResourceFailure();
// Labels that could not be shown (the snapshot failure's text).
scene::ProjectOperationFailure labelRenderingFailure();
}  // namespace FinalRenderFailures

}  // namespace mirel::render
