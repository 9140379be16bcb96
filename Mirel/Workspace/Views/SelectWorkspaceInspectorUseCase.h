#pragma once

#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

namespace mirel::workspace {

struct SelectWorkspaceInspectorRequest {
    WorkspaceInspectorDestination currentDestination;
    WorkspaceInspectorDestination requestedDestination;
    bool historyIsAvailable = true;
};

struct SelectWorkspaceInspectorResult {
    WorkspaceInspectorDestination destination;
    bool changed = false;
};

// Chooses the inspector a window shows. The history inspector can be chosen only where the
// workspace has a history.
class SelectWorkspaceInspectorUseCase {
public:
    // Throws ProjectOperationFailure "invalid_operation" for the history inspector while history
    // is unavailable.
    SelectWorkspaceInspectorResult execute(const SelectWorkspaceInspectorRequest& request) const;
};

}  // namespace mirel::workspace
