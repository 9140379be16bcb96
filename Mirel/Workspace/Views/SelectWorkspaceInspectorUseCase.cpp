/*
 * Refuses the history inspector where there is no history and otherwise answers with the requested
 * destination and whether it differs from the current one; it stores nothing, so showing the
 * result is left to the caller.
 */
#include "Mirel/Workspace/Views/SelectWorkspaceInspectorUseCase.h"

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

SelectWorkspaceInspectorResult SelectWorkspaceInspectorUseCase::execute(
    const SelectWorkspaceInspectorRequest& request) const {
    // This comes before any comparison, so history is refused even when it is already the current
    // destination.
    if (request.requestedDestination == WorkspaceInspectorDestination::history &&
        !request.historyIsAvailable) {
        throw scene::ProjectOperationFailure(
            scene::ProjectOperationFailure::Code::invalidOperation,
            "History is unavailable in this workspace.", /*retryable=*/false,
            /*projectUnchanged=*/true, std::nullopt, "Open a project with History support.");
    }
    return SelectWorkspaceInspectorResult{
        .destination = request.requestedDestination,
        .changed = request.requestedDestination != request.currentDestination,
    };
}

}  // namespace mirel::workspace
