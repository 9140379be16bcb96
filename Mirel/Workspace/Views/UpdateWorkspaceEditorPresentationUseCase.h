#pragma once

#include "Mirel/Workspace/Views/WorkspaceEditorPresentationState.h"

namespace mirel::workspace {

struct UpdateWorkspaceEditorPresentationRequest {
    WorkspaceEditorPresentationState state;
    WorkspaceEditorPresentationAction action;
};

struct UpdateWorkspaceEditorPresentationResult {
    WorkspaceEditorPresentationState state;
    bool changed = false;
};

// The transitions of the editor layout. The four visibility actions set their flag and always
// end preview mode (without restoring the panel they do not name); entering preview hides both
// panels and remembers them, leaving it restores them; entering while in preview and leaving
// outside it change nothing.
class UpdateWorkspaceEditorPresentationUseCase {
public:
    UpdateWorkspaceEditorPresentationResult execute(
        const UpdateWorkspaceEditorPresentationRequest& request) const;
};

}  // namespace mirel::workspace
