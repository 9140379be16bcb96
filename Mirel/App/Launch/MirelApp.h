#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/App/Windows/DashboardAccountGate.h"

#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"
#include "Mirel/App/Session/WorkspaceWindowID.h"
#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"

class QApplication;
class QWidget;

namespace mirel::repository {
class FileProjectRepository;
}
namespace mirel::dashboard {
class DashboardSettingsPresenting;
class DashboardViewModel;
}  // namespace mirel::dashboard
namespace mirel::workspace {
class WorkspaceSession;
class WorkspaceView;
}  // namespace mirel::workspace
namespace mirel::dashboard {
class DashboardPreferencesModel;
}
namespace mirel::agent {
class AgentProviderModel;
}
namespace mirel::settings {
class DashboardSettingsModel;
class SettingsWindowPresenter;
}  // namespace mirel::settings

namespace mirel::app {

class AppSessionModel;

class MirelAccountComposition;
class MirelNotificationComposition;
class DashboardNotificationsPresenter;
class DashboardSupportPagePresenter;
class DashboardWindow;
class MirelApplicationDelegate;
class MirelMenuCommandBridge;
class MirelRenderOutputComposition;
class MirelRootView;
class WorkspaceWindowPlacementStore;
class OpenProjectRegistry;
class WorkspaceWindowRoot;
struct FilmRenderGate;

// The composition root: built once, on the main thread, before any window exists. It builds every
// application-wide service in a fixed order, each receiving its collaborators from here: the
// application delegate; the project library (activated before anything reads a project); the one
// file project repository; the open-project registry; the workspace control centre; the render
// output composition with the preview renderer; the recent-project catalog; the session model;
// the dashboard model; the settings (installation preferences, local storage and project library
// location models, the settings model and the one settings window). Then it declares the two kinds
// of window: the one dashboard window, shown at launch, and one workspace window per open project,
// never opened at launch nor restored.
//
// The web account, resource downloads, crash reports and updates come from MirelAccountComposition;
// the dashboard reads the account model through DashboardAccountModelAdapter, and the settings
// through SettingsAccountConnection. A build without an account service address keeps every
// local feature: project actions never wait for a sign-in there. MirelNotificationComposition
// posts desktop notifications for the inbox, exports, the agent and updates; their clicks go
// through the menu command bridge.
//
// Main thread only. Construction throws support::FileOperationFailure when the project library
// cannot be prepared; the application cannot start without it.
class MirelApp final : public QObject {
    Q_OBJECT
public:
    explicit MirelApp(MirelMenuCommandBridge& bridge, QObject* parent = nullptr);
    // With the project library already activated (`MirelProjectLibraryComposition`).
    MirelApp(MirelMenuCommandBridge& bridge, MirelProjectLibraryComposition::Components library,
             QObject* parent = nullptr);
    ~MirelApp() override;

    // Watches windows hiding, so that the application never runs on with no window shown.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Builds the dashboard window without showing it (its root view, then its presenters and
    // menu bar), then styles it, each in a turn of its own, and calls `ready` on the turn after
    // (`launch` builds the window when this was not called): the start-up makes, styles and shows
    // it in separate turns.
    void prepareLaunch(std::function<void()> ready);
    // Shows the dashboard window and finishes launching.
    void launch();

    // An open-file request (paths of a second start, or of this start's command line): project
    // packages are queued for import and the dashboard comes forward. Answers whether any was
    // accepted; an empty list only brings the dashboard forward and counts as accepted.
    bool openFiles(const std::vector<std::filesystem::path>& paths);

    // Opens (or brings forward) the workspace window of a project.
    void openWorkspaceWindow(const WorkspaceWindowID& windowID);

    // Opens the one settings window, or brings it forward, on the tab named by its raw value
    // ("overview", "preferences", "shortcuts", "localFiles"…; a missing or unknown name opens
    // "preferences"). While the project folder configured for this launch could not be used, a
    // request for the general settings opens on the local files instead, where that is shown.
    void presentSettings(std::string_view tab = {});

    // Makes the dashboard forget the preview images it holds in memory; the settings call it on
    // the main thread after they cleared the preview caches on disk.
    void setPreviewCacheInvalidator(std::function<void()> invalidate);

    // Starts the relaunch helper in place of a detached /bin/sh (tests); answers whether it
    // started.
    void setRelaunchHelperLauncherForTesting(
        std::function<bool(const std::vector<std::string>&)> launch);
    // Asks `probe` in place of the graphics driver whether the canvas can draw (tests); before
    // `launch`.
    void setRenderingProbeForTesting(std::function<bool()> probe);

    // The film's first frame of a library project, as the dashboard card's picture writer of
    // each workspace window runs it on a worker. It reads this application's repository and
    // renderer, so the destructor asks every such render still running to stop and waits for it
    // to end; one started after the destruction began does nothing (throws
    // support::OperationCancelled).
    using FilmRender = std::function<WorkspaceProjectThumbnailWriter::FilmFrame(std::stop_token)>;
    FilmRender filmRender(std::string projectID);
    // Observes the film renders (tests), on the threads named; set before any render starts.
    struct FilmRenderProbe {
        // On the render's thread as it starts, with the stop it sees; may block.
        std::function<void(std::stop_token)> started;
        // On the render's thread as it ends, drawn, failed or stopped.
        std::function<void()> ended;
        // On the destructor's thread, each time its wait looks whether the renders have ended
        // (the gate held: must not block).
        std::function<void()> quitWaits;
    };
    void setFilmRenderProbeForTesting(FilmRenderProbe probe);

    // Ends the application after an approved quit: every workspace window closes (its session
    // commits its pending edits and releases its history) and then the event loop quits.
    void terminate();

    const ActivatedProjectLibraryLocation& library() const { return library_.activation; }
    const std::filesystem::path& thumbnailDirectory() const { return library_.thumbnailDirectory; }
    repository::FileProjectRepository& repository();
    OpenProjectRegistry& openProjectRegistry();
    AppSessionModel& sessionModel();
    dashboard::DashboardViewModel& dashboardModel();
    DashboardAccountGate& accountGate();
    // The web account, resource downloads, crash reports and updates.
    MirelAccountComposition& account();
    // Desktop notifications, the primer and the in-app message inbox.
    MirelNotificationComposition& notifications();
    // The dashboard's notification popover and primer; none before the dashboard window exists.
    DashboardNotificationsPresenter* notificationsPresenter() const;
    MirelApplicationDelegate& delegate();
    MirelRenderOutputComposition& renderOutput();
    DashboardWindow& dashboardWindow();
    MirelRootView& rootView();
    agent::AgentProviderModel& agentProviderModel();
    dashboard::DashboardPreferencesModel& preferencesModel();
    settings::DashboardSettingsModel& settingsModel();
    settings::SettingsWindowPresenter& settingsPresenter();
    WorkspaceWindowRoot* workspaceWindow(const std::string& projectID) const;
    std::vector<WorkspaceWindowRoot*> workspaceWindows() const;

Q_SIGNALS:
    // A workspace window was created (and shown).
    void workspaceWindowOpened(WorkspaceWindowRoot* window);

private:
    struct Services;

    void showDashboardWindow();
    // The names of the open workspaces' projects whose session `holds`, for the quit prompt.
    std::vector<QString> openProjectNamesWhere(
        const std::function<bool(workspace::WorkspaceSession&)>& holds) const;
    // Says once, over the dashboard, that the project library can only be read, so its projects
    // open for viewing and no change can be saved.
    void presentReadOnlyLibraryAlert();
    // The dashboard window with its root view, not yet its content: the first half of
    // `makeDashboardWindow`, which finishes it (and makes it first where this did not run).
    void makeDashboardRootView();
    void makeDashboardWindow();
    // The check for updates the menu, the settings and the update notification start; its
    // answer (newer version, up to date, or failed) is shown over the active window.
    void checkForUpdatesInteractively();
    void applyDashboardAppearance();
    void dashboardRequestedClose();
    // Shows the dashboard when no window is on screen and the application is not quitting.
    void keepAWindowShown();
    void dashboardShown();
    void prepareWorkspaceView(workspace::WorkspaceView& view, workspace::WorkspaceSession& session);
    // The conversation panel beside the editors, attached after the view's preparation.
    void attachWorkspacePanels(workspace::WorkspaceView& view,
                               workspace::WorkspaceSession& session);
    // Opens the agents sheet over the window of `view`.
    std::function<void()> agentsOpener(workspace::WorkspaceView& view);
    // Makes the canvas area that waits for `window` to show, if one does.
    void makePendingCanvasArea(const QWidget& window);
    // Runs `steps` from `next` on, one per turn of the event loop, while `isStillOpening`. The
    // step `canvasStep` makes the canvas, which asks whether the canvas can draw: while the
    // driver's probe still runs it waits for the probe's end, not blocking the window thread.
    void runOpeningSteps(QWidget* window, std::function<bool()> isStillOpening,
                         std::vector<std::function<void()>> steps, std::size_t next,
                         std::size_t canvasStep);
    void workspaceWindowClosed(WorkspaceWindowRoot* window);
    void quitIfTerminated();
    void connectSettings();

    MirelMenuCommandBridge& bridge_;
    // Read by the settings' collaborators, so declared (and destroyed) around them.
    std::shared_ptr<std::function<void()>> previewCacheInvalidator_;
    std::function<bool(const std::vector<std::string>&)> relaunchHelperLauncher_;
    MirelProjectLibraryComposition::Components library_;
    // Declared before the account, whose update check posts through it, so destroyed after it.
    std::unique_ptr<MirelNotificationComposition> notifications_;
    std::unique_ptr<MirelAccountComposition> account_;
    std::unique_ptr<Services> services_;
    // Shared with every film render handed out, which may outlive the windows.
    std::shared_ptr<FilmRenderGate> filmRenders_;
    QPointer<DashboardWindow> dashboardWindow_;
    // The window `makeDashboardRootView` made until `makeDashboardWindow` finishes it.
    QPointer<DashboardWindow> unfinishedDashboardWindow_;
    MirelRootView* rootView_ = nullptr;
    DashboardNotificationsPresenter* notificationsPresenter_ = nullptr;
    // The settings' Notifications and Help groups, registered while this application lives.
    std::uint64_t notificationGroups_ = 0;
    // The support page over the dashboard's content; none without an account service.
    DashboardSupportPagePresenter* supportPresenter_ = nullptr;
    // What the dashboard's settings button calls: the settings window, on the tab it names.
    std::unique_ptr<dashboard::DashboardSettingsPresenting> settingsButton_;
    bool windowCheckQueued_ = false;
    std::map<std::string, QPointer<WorkspaceWindowRoot>> workspaceWindows_;
    std::vector<QPointer<WorkspaceWindowRoot>> closingWindows_;
    // Alerts about edits the close of a quit could not save: the quit waits for them.
    std::vector<QPointer<QWidget>> unsavedAlerts_;
    // The canvas area of a workspace window not shown yet, made on the turn that shows it.
    std::map<const QWidget*, std::function<void()>> pendingCanvasAreas_;
    // The graphics driver's probe runs on a worker from the launch until it answers; what needs
    // its answer meanwhile waits here rather than for the worker.
    bool renderingProbeRunning_ = false;
    std::function<bool()> renderingProbe_;
    std::vector<std::function<void()>> afterRenderingProbe_;
    // How the last workspace window was placed, kept across runs.
    std::unique_ptr<WorkspaceWindowPlacementStore> workspacePlacement_;
    bool isTerminating_ = false;
};

}  // namespace mirel::app
