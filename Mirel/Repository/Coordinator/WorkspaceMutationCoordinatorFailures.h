#pragma once

#include <exception>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The failures the workspace's mutation coordinator raises itself. None carries a current
// revision. The ownership failures leave the project unchanged; the others come after the
// repository may already have written the project.
namespace WorkspaceMutationCoordinatorFailures {

// "project_not_found": a request for another project than the workspace's.
scene::ProjectOperationFailure sceneIntentOwnership();
scene::ProjectOperationFailure mediaImportOwnership();
scene::ProjectOperationFailure audioImportOwnership();
scene::ProjectOperationFailure historyRestoreOwnership();
scene::ProjectOperationFailure externalChangeOwnership();

// "internal_error": a repository answer that does not belong to the request.
scene::ProjectOperationFailure unrelatedSceneIntent();
scene::ProjectOperationFailure unrelatedMediaImport();
scene::ProjectOperationFailure unrelatedAudioImport();
scene::ProjectOperationFailure unrelatedHistoryRestore();

// "internal_error": a fresh commit that does not follow the store's document.
scene::ProjectOperationFailure installationFailed();

// The failure reported to the history observer for an error of history maintenance: a project
// failure as is, a scene domain failure converted, anything else "internal_error" "Mirel could
// not retain project History." (retryable).
scene::ProjectOperationFailure historyMaintenanceFailure(const std::exception_ptr& error);

}  // namespace WorkspaceMutationCoordinatorFailures

}  // namespace mirel::repository
