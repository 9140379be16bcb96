#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Mirel/App/Session/WorkspaceWindowID.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Workspace/Views/MirelWorkspaceNotificationPresentation.h"

namespace mirel::scene {
class OpenLibraryProjectUseCase;
struct OpenLibraryProjectResult;
}  // namespace mirel::scene
namespace mirel::workspace {
class WorkspaceSession;
}

namespace mirel::app {

class OpenProjectRegistry;
class WorkspaceControlRegistering;
class WorkspaceSessionProviding;

using workspace::MirelWorkspaceNotificationPresentation;
using workspace::MirelWorkspaceNotificationTarget;

// The object identity of a top-level window, unique while that window exists.
using WindowIdentity = std::uintptr_t;

// A workspace window on screen: its project and the registry token it holds.
struct VisibleWorkspaceWindow {
    std::string projectID;
    std::string usageToken;
};

// Called when the project's window should be shown or brought to the front.
using PresentWorkspace = std::function<void(const WorkspaceWindowID&)>;
// Called when the project no longer exists; calls `done` when it has dealt with that.
using ProjectUnavailable =
    std::function<void(const std::string& projectID, std::function<void()> done)>;

// An open request waiting for its project's close: the three arguments of the deferred `open`.
struct DeferredWorkspaceOpen {
    scene::OpenLibraryProjectRequest request;
    PresentWorkspace present;
    ProjectUnavailable projectUnavailable;
};

// The one application-wide session object: turns open requests into workspace sessions and
// windows, keeps one session per open project, tracks the workspace windows on screen, closes a
// project's session when its last window goes away, defers an open of a project that is still
// closing, remembers notification targets for workspace windows, keeps the dashboard window and
// holds the failure of the last open.
//
// Main thread only. Opens and closes run as chains of main-thread callbacks around work on
// worker threads; other calls run in between, so every step reads the maps afresh. Change
// signals are emitted only when a value changes.
class AppSessionModel final : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        const scene::OpenLibraryProjectUseCase& openProject;
        OpenProjectRegistry& openProjectRegistry;
        WorkspaceSessionProviding& sessions;
        // Optional: sessions are registered with it and unregistered from it.
        WorkspaceControlRegistering* workspaceControlCenter = nullptr;
    };

    explicit AppSessionModel(Collaborators collaborators, QObject* parent = nullptr);
    ~AppSessionModel() override;

    // Opens the project's workspace, brings its open window forward, or defers the request while
    // the project closes; returns at once.
    void open(const scene::OpenLibraryProjectRequest& request, PresentWorkspace present,
              ProjectUnavailable projectUnavailable);

    workspace::WorkspaceSession* workspaceSession(const WorkspaceWindowID& windowID) const;
    const std::map<std::string, std::unique_ptr<workspace::WorkspaceSession>>& workspaceSessions()
        const {
        return workspaceSessions_;
    }

    // Window tracking, reported by each workspace window's lifecycle observation.
    void workspaceWindowDidAppear(const std::string& projectID, WindowIdentity window);
    void workspaceWindowWillClose(WindowIdentity window);
    // `done` gets true when this was the last workspace window and no deferred open was started
    // for its project, so that the caller may bring the dashboard back.
    void workspaceWindowDidDisappear(WindowIdentity window, std::function<void(bool)> done);

    // Notification targets for workspace windows.
    void requestWorkspaceNotificationPresentation(
        const std::optional<MirelWorkspaceNotificationTarget>& target,
        const std::string& projectID);
    std::optional<MirelWorkspaceNotificationPresentation> workspaceNotificationPresentation(
        const WorkspaceWindowID& windowID) const;
    void consumeWorkspaceNotificationPresentation(const std::string& presentationID,
                                                  const std::string& projectID);
    void discardWorkspaceNotificationPresentation(const std::string& projectID);

    // The dashboard window.
    void attachDashboardWindow(QWidget* window);
    QWidget* dashboardWindow() const { return dashboardWindow_.data(); }
    // True when a window was attached and brought to the front.
    bool showDashboardWindow();
    // True when a window was attached (and is now hidden).
    bool hideDashboardWindow();
    bool isDashboardPresented() const { return isDashboardPresented_; }
    void setDashboardPresented(bool presented);

    bool hasVisibleWorkspaceWindows() const { return !visibleWorkspaceWindows_.empty(); }
    const std::map<WindowIdentity, VisibleWorkspaceWindow>& visibleWorkspaceWindows() const {
        return visibleWorkspaceWindows_;
    }
    bool isOpeningWorkspace() const { return !openingTasks_.empty(); }
    bool isOpening(const std::string& projectID) const { return openingTasks_.contains(projectID); }
    bool isClosing(const std::string& projectID) const {
        return closingProjectIDs_.contains(projectID);
    }
    bool hasDeferredOpen(const std::string& projectID) const {
        return deferredWorkspaceOpens_.contains(projectID);
    }

    const std::optional<scene::ProjectOperationFailure>& openFailure() const {
        return openFailure_;
    }
    void setOpenFailure(std::optional<scene::ProjectOperationFailure> failure);
    const std::optional<scene::OpenLibraryProjectRequest>& failedOpenRequest() const {
        return failedOpenRequest_;
    }
    void setFailedOpenRequest(std::optional<scene::OpenLibraryProjectRequest> request);

    // While set, `open` does nothing and no deferred open starts after a close. The application
    // sets it once a quit has been approved.
    bool isPreparingForTermination() const { return isPreparingForTermination_; }
    void setPreparingForTermination(bool preparing);

    // "internal_error" "Mirel could not open the project workspace.", retryable, project
    // unchanged, suggested action "Return to the Dashboard and try again.".
    static scene::ProjectOperationFailure internalFailure();

Q_SIGNALS:
    void openingChanged();
    void workspaceSessionsChanged();
    void visibleWorkspaceWindowsChanged();
    void openFailureChanged();
    void dashboardPresentedChanged();
    void notificationPresentationsChanged();

private:
    void runOpen(const scene::OpenLibraryProjectRequest& request, const std::string& token,
                 PresentWorkspace present, ProjectUnavailable projectUnavailable);
    void openSucceeded(const scene::OpenLibraryProjectRequest& request, const std::string& token,
                       const scene::OpenLibraryProjectResult& result,
                       const PresentWorkspace& present,
                       const ProjectUnavailable& projectUnavailable);
    void openFailed(const scene::OpenLibraryProjectRequest& request, const std::string& token,
                    std::exception_ptr failure, const ProjectUnavailable& projectUnavailable);
    bool hasVisibleWorkspaceWindow(const std::string& projectID) const;
    bool hasOnlyClosingWorkspaceWindow(const std::string& projectID) const;
    void releaseOpeningReservation(const std::string& projectID, const std::string& token);
    void finishOpening(const std::string& projectID);
    // Starts the deferred open of the project, if any, with `expectedRevision` when given;
    // true when one was started.
    bool startDeferredOpen(const std::string& projectID,
                           std::optional<std::int64_t> expectedRevision);

    Collaborators collaborators_;

    std::set<std::string> openingTasks_;
    std::map<std::string, std::string> openingUsageTokens_;
    std::set<std::string> closingTasks_;
    std::set<std::string> closingProjectIDs_;
    std::map<std::string, DeferredWorkspaceOpen> deferredWorkspaceOpens_;
    std::map<std::string, MirelWorkspaceNotificationPresentation>
        workspaceNotificationPresentations_;
    bool isPreparingForTermination_ = false;
    std::map<WindowIdentity, VisibleWorkspaceWindow> visibleWorkspaceWindows_;
    std::set<WindowIdentity> closingWorkspaceWindowIDs_;
    QPointer<QWidget> dashboardWindow_;
    std::map<std::string, std::unique_ptr<workspace::WorkspaceSession>> workspaceSessions_;
    // Sessions removed from the map whose close is still running; they live until it ends.
    std::map<std::string, std::unique_ptr<workspace::WorkspaceSession>> closingSessions_;
    std::optional<scene::ProjectOperationFailure> openFailure_;
    std::optional<scene::OpenLibraryProjectRequest> failedOpenRequest_;
    bool isDashboardPresented_ = false;
};

}  // namespace mirel::app
