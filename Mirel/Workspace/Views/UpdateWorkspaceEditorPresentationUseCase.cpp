/*
 * Computes the next editor layout by letting one action edit a copy of the request's state.
 * Nothing is kept between calls, so the caller must pass the returned state into the next one.
 */
#include "Mirel/Workspace/Views/UpdateWorkspaceEditorPresentationUseCase.h"

namespace mirel::workspace {

UpdateWorkspaceEditorPresentationResult UpdateWorkspaceEditorPresentationUseCase::execute(
    const UpdateWorkspaceEditorPresentationRequest& request) const {
    using Action = WorkspaceEditorPresentationAction;
    WorkspaceEditorPresentationState next = request.state;
    switch (request.action) {
        case Action::showSidebar:
        case Action::hideSidebar:
            next.visibility.showsSidebar = request.action == Action::showSidebar;
            // If only the timeline was shown before preview, showSidebar leaves just the sidebar
            // shown, since the remembered layout is dropped here.
            next.restorationVisibility.reset();
            break;
        case Action::showTimeline:
        case Action::hideTimeline:
            next.visibility.showsTimeline = request.action == Action::showTimeline;
            next.restorationVisibility.reset();
            break;
        case Action::enterPreview:
            // Without this test, a second enterPreview would remember two hidden panels and lose
            // the layout to restore.
            if (!next.restorationVisibility) {
                next.restorationVisibility = next.visibility;
                next.visibility =
                    WorkspaceEditorVisibility{.showsSidebar = false, .showsTimeline = false};
            }
            break;
        case Action::exitPreview:
            if (next.restorationVisibility) {
                next.visibility = *next.restorationVisibility;
                next.restorationVisibility.reset();
            }
            break;
    }
    // The remembered layout counts in the comparison: hideSidebar during preview moves no panel,
    // yet reports a change because preview ends.
    return UpdateWorkspaceEditorPresentationResult{.state = next, .changed = next != request.state};
}

}  // namespace mirel::workspace
