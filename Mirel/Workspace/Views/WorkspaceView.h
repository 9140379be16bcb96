#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Workspace/Views/MirelWorkspaceNotificationPresentation.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarLabelStyle.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceWeakTarget.h"

#include <QMessageBox>

class QKeyEvent;
class QVariantAnimation;

namespace mirel::workspace {

class WorkspaceConversationPresenting;
class WorkspaceDeviceCommanding;
class WorkspaceEditorPresentationModel;
class WorkspaceEditorStage;
class WorkspaceExportPresenting;
class WorkspaceHistoryCommandResponder;
class WorkspaceHistoryPresenting;
class WorkspaceInspectorSectionRegistry;
class WorkspacePlaybackCommanding;
class WorkspaceSession;
class WorkspaceToolbar;

// What the workspace view reads from its open workspace. The session constructor of WorkspaceView
// gathers it from a WorkspaceSession.
struct WorkspaceViewParts {
    QString projectName;
    // The lifetime of the parts below (the session): once it is destroyed they read as absent.
    QObject* owner = nullptr;
    WorkspaceHistoryPresenting* history = nullptr;
    // In the order their alerts are shown.
    std::vector<WorkspaceFailureAlertSource> failureAlerts;
};

// The content of a workspace window: the toolbar over the conversation column and the editor
// stage (canvas, timeline, inspector), the export panel over them while it is shown, the window's
// failure alerts, and the command responder that the application's menus and the window's keys
// reach. It owns the window's editor layout (WorkspaceEditorPresentationModel): a new window
// shows sidebar and timeline, the camera inspector and no conversation column. Dark always.
//
// The window supplies its inputs through the setters (whether the project may be removed,
// whether removal is being prepared, the agents sheet, a clicked notification to apply) and its
// actions through the callbacks. Later parts of the workspace plug in through `setPlayback`,
// `setDevices`, `setExport`, `setConversation`, the stage's canvas and timeline slots, the
// inspector section registry and `failureAlerts().addSource`.
class WorkspaceView final : public QWidget {
    Q_OBJECT
public:
    // The view of an open session (history, failures, project name read from it).
    explicit WorkspaceView(WorkspaceSession& session, QWidget* parent = nullptr);
    explicit WorkspaceView(WorkspaceViewParts parts, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    // Window-level inputs.
    void setCanRemoveProject(bool canRemoveProject);
    // While the project's removal is prepared the whole content is disabled.
    void setRemovingProject(bool removing);
    bool isRemovingProject() const { return removingProject_; }
    void setAgentsPresented(bool presented);
    // A clicked notification to apply; applied now, or once an export that blocks it has ended.
    void setSystemNotificationPresentation(
        std::optional<MirelWorkspaceNotificationPresentation> presentation);
    void setOnConsumeSystemNotificationPresentation(
        std::function<void(const std::string& presentationID)> onConsume);
    void setOnToggleDashboard(std::function<void()> onToggleDashboard);
    void setOnOpenAgents(std::function<void()> onOpenAgents);
    void setOnRequestProjectRemoval(std::function<void()> onRequestProjectRemoval);
    void setToolbarLabelStyle(WorkspaceToolbarLabelStyle style);

    // The parts of the workspace other than history; each reads as absent once `owner` is gone.
    void setPlayback(WorkspacePlaybackCommanding* playback, QObject* owner);
    void setDevices(WorkspaceDeviceCommanding* devices, QObject* owner);
    // The export model, its panel (shown over the editor while presented) and its toolbar
    // control; the view takes ownership of the widgets.
    void setExport(WorkspaceExportPresenting* exportPresenting, QObject* owner, QWidget* panel,
                   QWidget* toolbarControl);
    // The conversation model, its column and its toolbar control; the view owns the widgets.
    void setConversation(WorkspaceConversationPresenting* conversation, QObject* owner,
                         QWidget* column, QWidget* toolbarControl);
    // Called by the device model when its selection changes or is activated again: a selection
    // that shows a screen video makes the timeline tall and reveals it when hidden.
    void deviceSelectionDidActivate(bool showsScreenVideo);
    // The selected device's screen video became another one (or appeared): shows a hidden
    // timeline.
    void selectedScreenVideoDidChange();

    WorkspaceEditorPresentationModel& editorPresentation() const { return *presentation_; }
    WorkspaceHistoryCommandResponder& commandResponder() const { return *responder_; }
    WorkspaceEditorStage& editorStage() const { return *stage_; }
    WorkspaceToolbar& toolbar() const { return *toolbar_; }
    WorkspaceInspectorSectionRegistry& inspectorSections() const { return *sections_; }
    WorkspaceFailureAlerts& failureAlerts() const { return *alerts_; }
    bool isExportPanelShown() const;
    // The confirmation to replace an export's existing output, while it is shown.
    QMessageBox* overwriteConfirmation() const { return overwriteConfirmation_; }
    bool isConversationColumnShown() const;

Q_SIGNALS:
    // The user chose a toolbar label style; the application keeps it for every workspace window.
    void toolbarLabelStyleChosen(WorkspaceToolbarLabelStyle style);
    // The export panel opened: playback pauses, skimming and focus picking end.
    void exportPresentationBegan();
    // The inspector column was hidden: focus picking on the canvas ends.
    void inspectorHidden();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Leaves preview mode on a plain Escape while it is on; false for any other key.
    bool leavesPreviewMode(const QKeyEvent& key);
    void registerHistoryInspector();
    void presentationStateChanged();
    void conversationColumnChanged();
    void exportStateChanged();
    void applySystemNotificationPresentation();
    void updateOverwriteConfirmation();
    void endTextEditing();
    void attachToWindow();
    void layoutContent();
    bool exportPresented() const;
    bool rendering() const;

    WorkspaceViewParts parts_;
    WorkspaceWeakTarget<WorkspaceHistoryPresenting> history_;
    WorkspaceWeakTarget<WorkspaceExportPresenting> export_;
    WorkspaceWeakTarget<WorkspaceConversationPresenting> conversation_;
    WorkspaceEditorPresentationModel* presentation_ = nullptr;
    WorkspaceHistoryCommandResponder* responder_ = nullptr;
    WorkspaceInspectorSectionRegistry* sections_ = nullptr;
    WorkspaceToolbar* toolbar_ = nullptr;
    QWidget* content_ = nullptr;
    WorkspaceEditorStage* stage_ = nullptr;
    QWidget* conversationColumn_ = nullptr;
    QPointer<QWidget> conversationContent_;
    QWidget* exportLayer_ = nullptr;
    QPointer<QWidget> exportPanel_;
    // The toolbar's export control, which has the focus back when the panel closes on it.
    QPointer<QWidget> exportToolbarControl_;
    QWidget* hairline_ = nullptr;
    WorkspaceFailureAlerts* alerts_ = nullptr;
    QPointer<QMessageBox> overwriteConfirmation_;
    QVariantAnimation* conversationAnimation_ = nullptr;
    double conversationProgress_ = 0;
    std::optional<MirelWorkspaceNotificationPresentation> notificationPresentation_;
    std::function<void(const std::string&)> onConsumeNotificationPresentation_;
    bool removingProject_ = false;
    bool lastExportPresented_ = false;
    bool lastRendering_ = false;
    bool hasAppeared_ = false;
};

}  // namespace mirel::workspace
