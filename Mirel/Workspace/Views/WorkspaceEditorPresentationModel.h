#pragma once

#include <QObject>

#include "Mirel/Workspace/Views/SelectWorkspaceInspectorUseCase.h"
#include "Mirel/Workspace/Views/UpdateWorkspaceEditorPresentationUseCase.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationState.h"
#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

namespace mirel::workspace {

// The editor layout of one workspace window: inspector sidebar, timeline, preview mode (both
// hidden, restorable), the inspector shown in the sidebar and whether the conversation column is
// open. Every layout change goes through UpdateWorkspaceEditorPresentationUseCase, every
// inspector choice through SelectWorkspaceInspectorUseCase. Nothing is saved: a new window starts
// with sidebar and timeline shown, the camera inspector and the conversation column closed.
//
// Transitions are applied at once, each to the state the previous one left, so two actions in a
// row both take effect. Main thread only; each signal is emitted only when its value changed.
class WorkspaceEditorPresentationModel final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceEditorPresentationModel(QObject* parent = nullptr);

    const WorkspaceEditorPresentationState& state() const { return state_; }
    bool showsConversationSidebar() const { return showsConversationSidebar_; }
    WorkspaceInspectorDestination inspectorDestination() const { return inspectorDestination_; }
    bool restoresConversationSidebarAfterPreview() const {
        return restoresConversationSidebarAfterPreview_;
    }

    // The single entry point for the sidebar, timeline and preview transitions.
    void apply(WorkspaceEditorPresentationAction action);
    // Shows `destination` (refused silently for history while history is unavailable), then
    // shows the sidebar when it is hidden, which also ends preview mode.
    void selectInspectorDestination(WorkspaceInspectorDestination destination,
                                    bool historyIsAvailable);
    // Enters preview mode closing the conversation column, or leaves it reopening the column when
    // it was open before.
    void togglePreviewMode();
    // Reveals the conversation column, leaving preview mode first (used by notification clicks).
    void presentConversationSidebar();
    // Opens or closes the conversation column; ignored in preview mode.
    void setConversationSidebarVisible(bool visible);

Q_SIGNALS:
    void stateChanged();
    void conversationSidebarChanged();
    void inspectorDestinationChanged();

private:
    void setState(const WorkspaceEditorPresentationState& state);
    void setShowsConversationSidebar(bool shows);

    UpdateWorkspaceEditorPresentationUseCase updatePresentation_;
    SelectWorkspaceInspectorUseCase selectInspector_;
    bool restoresConversationSidebarAfterPreview_ = false;
    WorkspaceEditorPresentationState state_;
    bool showsConversationSidebar_ = false;
    WorkspaceInspectorDestination inspectorDestination_ = WorkspaceInspectorDestination::camera;
};

}  // namespace mirel::workspace
