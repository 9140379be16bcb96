/*
 * Holds one window's layout and stores each change before signalling it, so a directly connected
 * slot already reads the new value. Panel and preview transitions are computed by a use case and
 * stored through setState. The conversation column is not part of that state, so the methods that
 * enter or leave preview here must handle it themselves.
 */
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

WorkspaceEditorPresentationModel::WorkspaceEditorPresentationModel(QObject* parent)
    : QObject(parent) {}

void WorkspaceEditorPresentationModel::apply(WorkspaceEditorPresentationAction action) {
    const auto result = updatePresentation_.execute(
        UpdateWorkspaceEditorPresentationRequest{.state = state_, .action = action});
    setState(result.state);
}

void WorkspaceEditorPresentationModel::selectInspectorDestination(
    WorkspaceInspectorDestination destination, bool historyIsAvailable) {
    try {
        const auto result = selectInspector_.execute(SelectWorkspaceInspectorRequest{
            .currentDestination = inspectorDestination_,
            .requestedDestination = destination,
            .historyIsAvailable = historyIsAvailable,
        });
        if (result.destination != inspectorDestination_) {
            inspectorDestination_ = result.destination;
            Q_EMIT inspectorDestinationChanged();
        }
    } catch (const scene::ProjectOperationFailure&) {
        // Leaving here keeps a refused choice from opening the sidebar or ending preview mode.
        return;
    }
    // Also reached when the destination was already selected, so choosing it again still opens a
    // hidden sidebar.
    if (!state_.visibility.showsSidebar) {
        apply(WorkspaceEditorPresentationAction::showSidebar);
    }
}

void WorkspaceEditorPresentationModel::togglePreviewMode() {
    if (!state_.isPreviewMode()) {
        // Must be read before the column is closed on the next line, or the remembered value would
        // always be false and leaving preview would never reopen it.
        restoresConversationSidebarAfterPreview_ = showsConversationSidebar_;
        setShowsConversationSidebar(false);
        apply(WorkspaceEditorPresentationAction::enterPreview);
    } else {
        setShowsConversationSidebar(restoresConversationSidebarAfterPreview_);
        restoresConversationSidebarAfterPreview_ = false;
        apply(WorkspaceEditorPresentationAction::exitPreview);
    }
}

void WorkspaceEditorPresentationModel::presentConversationSidebar() {
    if (state_.isPreviewMode()) {
        restoresConversationSidebarAfterPreview_ = false;
        apply(WorkspaceEditorPresentationAction::exitPreview);
    }
    setShowsConversationSidebar(true);
}

void WorkspaceEditorPresentationModel::setConversationSidebarVisible(bool visible) {
    if (state_.isPreviewMode()) {
        return;
    }
    setShowsConversationSidebar(visible);
}

void WorkspaceEditorPresentationModel::setState(const WorkspaceEditorPresentationState& state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    Q_EMIT stateChanged();
}

// Does not test for preview mode itself, which lets togglePreviewMode reopen the column while
// preview is still on; setConversationSidebarVisible adds that test for its own callers.
void WorkspaceEditorPresentationModel::setShowsConversationSidebar(bool shows) {
    if (shows == showsConversationSidebar_) {
        return;
    }
    showsConversationSidebar_ = shows;
    Q_EMIT conversationSidebarChanged();
}

}  // namespace mirel::workspace
