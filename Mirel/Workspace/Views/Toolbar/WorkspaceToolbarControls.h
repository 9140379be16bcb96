#pragma once

#include <QPointer>
#include <functional>
#include <string_view>

#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarButton.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationState.h"

class QAction;

namespace mirel::workspace {

class WorkspaceEditorPresentationModel;

// Shows or hides the dashboard window.
class WorkspaceDashboardControl final : public WorkspaceToolbarButton {
    Q_OBJECT
public:
    explicit WorkspaceDashboardControl(QWidget* parent = nullptr);
    void setOnToggleDashboard(std::function<void()> onToggleDashboard);

private:
    std::function<void()> onToggleDashboard_;
};

// Opens the agents sheet; selected while the sheet is shown.
class WorkspaceAgentsControl final : public WorkspaceToolbarButton {
    Q_OBJECT
public:
    explicit WorkspaceAgentsControl(QWidget* parent = nullptr);
    void setPresented(bool presented) { setSelected(presented); }
    void setAction(std::function<void()> action);

private:
    std::function<void()> action_;
};

// The menu of the editor layout: sidebar and timeline toggles and preview mode. Its symbol says
// what is hidden: an eye with both panels shown, a warning eye with one hidden, a crossed-out eye
// in preview mode.
class WorkspaceEditorPresentationControl final : public WorkspaceToolbarButton {
    Q_OBJECT
public:
    explicit WorkspaceEditorPresentationControl(WorkspaceEditorPresentationModel& model,
                                                QWidget* parent = nullptr);

    static std::string_view presentationSymbolName(const WorkspaceEditorPresentationState& state);

    QAction* sidebarAction() const { return sidebarAction_; }
    QAction* timelineAction() const { return timelineAction_; }
    QAction* previewAction() const { return previewAction_; }

private:
    void sync();
    void updateTexts();

    QPointer<WorkspaceEditorPresentationModel> model_;
    QAction* sidebarAction_ = nullptr;
    QAction* timelineAction_ = nullptr;
    QAction* previewAction_ = nullptr;
};

}  // namespace mirel::workspace
