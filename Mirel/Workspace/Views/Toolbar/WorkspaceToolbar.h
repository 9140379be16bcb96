#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarLabelStyle.h"

class QHBoxLayout;
class QLabel;

namespace mirel::workspace {

class WorkspaceAgentsControl;
class WorkspaceDashboardControl;
class WorkspaceEditorPresentationModel;
class WorkspaceEditorPresentationControl;

// The toolbar of a workspace window: at the leading edge the conversation column control (added
// by the conversation panel), the dashboard and the agents controls; the project name in the
// centre; at the trailing edge the editor presentation menu and the export control (added by the
// export panel). While the export panel is open the items are dimmed and disabled; while an
// export renders the toolbar is empty. Its context menu chooses the label style of every
// workspace window's toolbar.
class WorkspaceToolbar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 52;

    WorkspaceToolbar(WorkspaceEditorPresentationModel& presentation, QWidget* parent = nullptr);

    void setProjectName(const QString& name);
    QString projectName() const;
    void setAgentsPresented(bool presented);
    void setOnToggleDashboard(std::function<void()> onToggleDashboard);
    void setOnOpenAgents(std::function<void()> onOpenAgents);

    // The controls other parts of the window contribute; the toolbar takes ownership.
    void setConversationControl(QWidget* control);
    void setExportControl(QWidget* control);

    void setExportPresented(bool presented);
    void setRendering(bool rendering);
    bool itemsShown() const;
    bool itemsEnabled() const;

    void setLabelStyle(WorkspaceToolbarLabelStyle style);
    WorkspaceToolbarLabelStyle labelStyle() const { return labelStyle_; }

    WorkspaceDashboardControl& dashboardControl() const { return *dashboard_; }
    WorkspaceAgentsControl& agentsControl() const { return *agents_; }
    WorkspaceEditorPresentationControl& presentationControl() const { return *presentation_; }

Q_SIGNALS:
    // The user chose a label style from the context menu.
    void labelStyleChosen(WorkspaceToolbarLabelStyle style);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void applyItemState();
    void applyLabelStyle();
    void layoutItems();

    QWidget* leading_ = nullptr;
    QHBoxLayout* leadingLayout_ = nullptr;
    QWidget* trailing_ = nullptr;
    QHBoxLayout* trailingLayout_ = nullptr;
    QLabel* title_ = nullptr;
    QString projectName_;
    WorkspaceDashboardControl* dashboard_ = nullptr;
    WorkspaceAgentsControl* agents_ = nullptr;
    WorkspaceEditorPresentationControl* presentation_ = nullptr;
    QPointer<QWidget> conversationControl_;
    QPointer<QWidget> exportControl_;
    bool exportPresented_ = false;
    bool rendering_ = false;
    WorkspaceToolbarLabelStyle labelStyle_ = WorkspaceToolbarLabelStyle::iconOnly;
};

}  // namespace mirel::workspace
