#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/WorkspaceWindowID.h"
#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"

namespace mirel::dashboard {
class DashboardViewModel;
}
namespace mirel::workspace {
class WorkspaceHistoryCommandResponder;
class WorkspaceSession;
class WorkspaceView;
}  // namespace mirel::workspace

namespace mirel::app {

class CompletedExportAutoClose;
class WindowLifecycleObservation;
class WorkspaceWindowPlacementStore;
class WorkspaceCompletedExportProviding;

// The project-removal flow of one workspace window: confirmation shown, workspace being readied,
// and the request that runs once the window has closed.
struct WorkspaceProjectRemovalState {
    bool isConfirmationPresented = false;
    bool isPreparing = false;
    std::optional<scene::MoveProjectToTrashRequest> pendingRequest;
    // Raised to cancel a running preparation; a preparation that finds it changed stops.
    std::uint64_t preparationGeneration = 0;
};

// A workspace window: shows the workspace view of its project's open session (or, without one,
// a page that leads back to the dashboard), reports its opening and closing to the session
// model, shows and hides the dashboard, and moves its project to the Trash from its own window:
// the user confirms, the workspace is readied (playback paused, edits ended and saved), the
// window closes, and only then is the project moved. A window without a project identifier
// closes itself at once.
//
// 1328 × 918 by default, at least 1240 × 680, always dark, titled with the project's name. A new
// window opens at the size, and maximised or not, as the last workspace window was when it
// closed, in this run or an earlier one. Main thread only. The owner deletes the window after
// `closeHandled`.
class WorkspaceWindowRoot final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1328;
    static constexpr int kDefaultHeight = 918;
    static constexpr int kMinimumWidth = 1240;
    static constexpr int kMinimumHeight = 680;

    struct Environment {
        AppSessionModel& appModel;
        dashboard::DashboardViewModel& dashboardModel;
        // Whether the application terminates.
        std::function<bool()> isTerminating;
        // Opens a dashboard window when none is attached to the session model.
        std::function<void()> openDashboardWindow;
        // Gives each new workspace view of the window its application-wide settings and plugs
        // in the parts built over its session (the live canvas).
        std::function<void(workspace::WorkspaceView&, workspace::WorkspaceSession&)> prepareView;
        // Where the last closed window's placement is kept (not owned); none: the window opens
        // at the default size and keeps nothing.
        WorkspaceWindowPlacementStore* placement = nullptr;
        // A view built while the window is not shown yet is put together in parts, one per call
        // of `buildNextViewPart` (its opener calls it on turns of its own), instead of at once.
        bool buildsViewInParts = false;
        // Attaches the panels the application adds beside the editors (the conversation panel)
        // to each new view, after `prepareView` and on a part of its own.
        std::function<void(workspace::WorkspaceView&, workspace::WorkspaceSession&)> attachPanels;
        // Makes ahead of `attachPanels`, on a part of its own before it, what of those panels
        // can be made before they are attached (each panel keeps it beneath the view).
        std::function<void(workspace::WorkspaceView&, workspace::WorkspaceSession&)> preparePanels;
    };

    WorkspaceWindowRoot(std::optional<WorkspaceWindowID> windowID, Environment environment,
                        QWidget* parent = nullptr);
    ~WorkspaceWindowRoot() override;

    const std::optional<WorkspaceWindowID>& windowID() const { return windowID_; }
    WindowIdentity identity() const { return reinterpret_cast<WindowIdentity>(this); }
    workspace::WorkspaceSession* session() const;
    // The command responder of the workspace view; none while no session is shown.
    workspace::WorkspaceHistoryCommandResponder* commandResponder() const;
    workspace::WorkspaceView* workspaceView() const;

    // The parts of the view being put together that are not built yet (with
    // `buildsViewInParts`): making the view, attaching each editor, the canvas's preparation,
    // what the application's panels make ahead, those panels, placing it in the window. Until the
    // last, the window has no view.
    // Each part is one turn's work; a part left when the window shows is built before it shows, and
    // none is built once the window closes or its session ends.
    std::size_t viewPartsLeft() const { return viewParts_.size() - nextViewPart_; }
    void buildNextViewPart();
    void finishViewBuild();
    void setVisible(bool visible) override;

    const WorkspaceProjectRemovalState& projectRemoval() const { return removal_; }
    // The removal confirmation while it is shown.
    QMessageBox* removalConfirmation() const { return confirmation_.data(); }
    // Removal is offered: the session allows it, no workspace request is pending and no project
    // action runs on the dashboard, and no preparation runs.
    bool canRemoveProject() const;

    void toggleDashboard();
    void showDashboard();
    void requestProjectRemoval();
    void prepareAndCloseProject();

    // The export model whose completed export closes the window after 5 seconds; none (the
    // default) leaves the window open.
    void setCompletedExportSource(WorkspaceCompletedExportProviding* source);

Q_SIGNALS:
    // The close was accepted; the window is going away.
    void windowWillClose();
    // The close handling has finished (dashboard shown, project trashed, ...).
    void closeHandled();
    // The workspace view, and with it the command responder, was replaced.
    void contentChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuildContent();
    // The parts of building the view of `current` in the order they run.
    std::vector<std::function<void()>> viewBuildParts(workspace::WorkspaceSession& current);
    void dropUnfinishedView();
    // Deletes the heaviest parts of the closed window's view, each on a turn of its own while its
    // session still lives, then calls `then`.
    void releaseViewParts(std::function<void()> then);
    // Deletes the next of the view's canvas, timeline and conversation column; false once all
    // have gone.
    bool releaseNextViewPart(workspace::WorkspaceView& view);
    void updateViewInputs();
    void updateTitle();
    void workspaceDidClose(WindowIdentity window, std::function<void()> done);
    void cancelPreparation();

    std::optional<WorkspaceWindowID> windowID_;
    Environment environment_;
    WorkspaceProjectRemovalState removal_;
    QPointer<workspace::WorkspaceSession> shownSession_;
    // The workspace view while one is shown (a WorkspaceView).
    QPointer<QWidget> view_;
    // The view being built in parts, until it is placed, and its parts.
    QPointer<workspace::WorkspaceView> unfinishedView_;
    std::vector<std::function<void()>> viewParts_;
    std::size_t nextViewPart_ = 0;
    QPointer<QMessageBox> confirmation_;
    WindowLifecycleObservation* observation_ = nullptr;
    QPointer<CompletedExportAutoClose> autoClose_;
    bool isClosing_ = false;
    // How many of the closed view's parts after its inspector pages `releaseNextViewPart` deleted.
    int releasedViewParts_ = 0;
};

}  // namespace mirel::app
