/*
 * Takes a project from an open request through a background read to a session and a window, and
 * back through the window's closing and the session's flush. Maps keyed by project ID record which
 * stage a project is in, and `open` consults them to present, defer, drop or start a request.
 * Registry tokens run alongside: an opening token is handed over to the window's own token, which
 * is held until the close has ended. Each window is expected to report its appearance, then its
 * coming close, then its disappearance. Notification targets and the dashboard window are kept
 * independently of that cycle.
 */
#include "Mirel/App/Session/AppSessionModel.h"

#include <QApplication>
#include <QWidget>

#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Session/WorkspaceControlRegistering.h"
#include "Mirel/App/Session/WorkspaceSessionProviding.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Project/OpenLibraryProjectResult.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

using scene::ProjectOperationFailure;

// The collaborators are held by reference, so the use case, the registry and the session provider
// must outlive this object.
AppSessionModel::AppSessionModel(Collaborators collaborators, QObject* parent)
    : QObject(parent), collaborators_(collaborators) {}

// Defined here because the header only forward-declares WorkspaceSession, and destroying the maps
// of unique_ptr needs the complete type.
AppSessionModel::~AppSessionModel() = default;

ProjectOperationFailure AppSessionModel::internalFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   "Mirel could not open the project workspace.", true, true,
                                   std::nullopt, "Return to the Dashboard and try again.");
}

// ---- Opening ----

void AppSessionModel::open(const scene::OpenLibraryProjectRequest& request,
                           PresentWorkspace present, ProjectUnavailable projectUnavailable) {
    // The request is dropped without a call to either callback.
    if (isPreparingForTermination_) {
        return;
    }
    const std::string& projectID = request.projectID;
    // While a project closes, its session may still be in the map but is about to go, so this test
    // comes before the session lookup. One request is kept per project: a second one replaces the
    // first, whose callbacks are then not called.
    if (closingProjectIDs_.contains(projectID) || hasOnlyClosingWorkspaceWindow(projectID)) {
        deferredWorkspaceOpens_.insert_or_assign(
            projectID,
            DeferredWorkspaceOpen{request, std::move(present), std::move(projectUnavailable)});
        return;
    }
    if (workspaceSessions_.contains(projectID)) {
        present(WorkspaceWindowID{projectID});
        return;
    }
    // A repeated request during an open is dropped, not queued. The task entry can outlast the
    // token: after a project was not found, it stays until `projectUnavailable` reports that it is
    // done.
    if (openingTasks_.contains(projectID) || openingUsageTokens_.contains(projectID)) {
        return;
    }
    // The last failure is cleared only when a new open really starts; the early returns above
    // leave it in place.
    setOpenFailure(std::nullopt);
    setFailedOpenRequest(std::nullopt);
    const std::string token = support::makeLowercaseUUIDString();
    openingUsageTokens_[projectID] = token;
    openingTasks_.insert(projectID);
    // The signal marks the change from no open to some open. Opening A and then B emits it once
    // here, and finishOpening emits it once more when both have ended.
    if (openingTasks_.size() == 1) {
        Q_EMIT openingChanged();
    }
    runOpen(request, token, std::move(present), std::move(projectUnavailable));
}

void AppSessionModel::runOpen(const scene::OpenLibraryProjectRequest& request,
                              const std::string& token, PresentWorkspace present,
                              ProjectUnavailable projectUnavailable) {
    // The token is registered before the background work starts, so the project already counts as
    // in use while its document is read.
    collaborators_.openProjectRegistry.registerToken(request.projectID, token);
    const scene::OpenLibraryProjectUseCase& openProject = collaborators_.openProject;
    // The work function captures a copy of the request and a reference to the use case, and does
    // not touch this object's maps. Those are changed only in the completion callback.
    support::runInBackground(
        this,
        [&openProject, request] {
            const support::PerformanceTraceSpan traced("document.read");
            return openProject.execute(request, {});
        },
        [this, request, token, present = std::move(present),
         projectUnavailable = std::move(projectUnavailable)](
            support::Outcome<scene::OpenLibraryProjectResult> outcome) mutable {
            if (!outcome.succeeded()) {
                openFailed(request, token, outcome.failure(), projectUnavailable);
                return;
            }
            openSucceeded(request, token, outcome.get(), present, projectUnavailable);
        });
}

void AppSessionModel::openSucceeded(const scene::OpenLibraryProjectRequest& request,
                                    const std::string& token,
                                    const scene::OpenLibraryProjectResult& result,
                                    const PresentWorkspace& present,
                                    const ProjectUnavailable& projectUnavailable) {
    const std::string& projectID = request.projectID;
    support::PerformanceTrace::markOnce("document.opened");
    std::unique_ptr<workspace::WorkspaceSession> session;
    // A session that cannot be made takes the same path as a failed read, so the token and the
    // task entry are given back there too.
    try {
        session = collaborators_.sessions.makeSession(result);
    } catch (...) {
        openFailed(request, token, std::current_exception(), projectUnavailable);
        return;
    }
    support::PerformanceTrace::markOnce("session.made");
    // The reference is taken before the move empties `session`. It stays valid because the map
    // takes over the pointer, not the object.
    workspace::WorkspaceSession& stored = *session;
    workspaceSessions_[projectID] = std::move(session);
    Q_EMIT workspaceSessionsChanged();
    if (collaborators_.workspaceControlCenter != nullptr) {
        collaborators_.workspaceControlCenter->registerSession(stored);
    }
    if (hasVisibleWorkspaceWindow(projectID)) {
        // A window of the project already shows and holds its own token.
        releaseOpeningReservation(projectID, token);
    }
    // Otherwise the opening token stays reserved until the window's appearance takes over.
    present(WorkspaceWindowID{result.summary.id});
    // The task ends after `present`, so isOpening still holds while the window is being brought
    // up.
    finishOpening(projectID);
}

void AppSessionModel::openFailed(const scene::OpenLibraryProjectRequest& request,
                                 const std::string& token, std::exception_ptr failure,
                                 const ProjectUnavailable& projectUnavailable) {
    // A copy, because the callback handed out below may run after this call has returned.
    const std::string projectID = request.projectID;
    releaseOpeningReservation(projectID, token);
    // Nothing is recorded for a cancelled open.
    if (const std::optional<ProjectOperationFailure> shown =
            support::presentedFailure(failure, internalFailure())) {
        setOpenFailure(*shown);
        // A project that was not found is not remembered as a failed request. Other presented
        // failures keep the request beside the failure.
        if (shown->code != ProjectOperationFailure::Code::projectNotFound) {
            setFailedOpenRequest(request);
        } else if (projectUnavailable) {
            // The project counts as opening until the handler calls back, so further opens of it
            // are dropped meanwhile. The guard covers a callback that arrives after this object is
            // gone.
            QPointer<AppSessionModel> guard(this);
            projectUnavailable(projectID, [guard, projectID] {
                if (guard) {
                    guard->finishOpening(projectID);
                }
            });
            return;
        }
    }
    finishOpening(projectID);
}

void AppSessionModel::finishOpening(const std::string& projectID) {
    // The erase count makes a second call for the same project harmless: nothing is removed, so no
    // signal is repeated.
    if (openingTasks_.erase(projectID) > 0 && openingTasks_.empty()) {
        Q_EMIT openingChanged();
    }
}

void AppSessionModel::releaseOpeningReservation(const std::string& projectID,
                                                const std::string& token) {
    const auto entry = openingUsageTokens_.find(projectID);
    if (entry == openingUsageTokens_.end() || entry->second != token) {
        return;  // a window of the project has shown meanwhile and taken over
    }
    openingUsageTokens_.erase(entry);
    collaborators_.openProjectRegistry.unregisterToken(token);
}

// Null also while the project's session is closing, since it has left this map by then.
workspace::WorkspaceSession* AppSessionModel::workspaceSession(
    const WorkspaceWindowID& windowID) const {
    const auto entry = workspaceSessions_.find(windowID.projectID);
    return entry == workspaceSessions_.end() ? nullptr : entry->second.get();
}

// ---- Windows ----

bool AppSessionModel::hasVisibleWorkspaceWindow(const std::string& projectID) const {
    for (const auto& [identity, window] : visibleWorkspaceWindows_) {
        if (window.projectID == projectID) {
            return true;
        }
    }
    return false;
}

// True needs at least one window and all of the project's windows closing. With two windows of
// which one is closing it is false, and so it is with none.
bool AppSessionModel::hasOnlyClosingWorkspaceWindow(const std::string& projectID) const {
    bool hasWindow = false;
    for (const auto& [identity, window] : visibleWorkspaceWindows_) {
        if (window.projectID != projectID) {
            continue;
        }
        if (!closingWorkspaceWindowIDs_.contains(identity)) {
            return false;
        }
        hasWindow = true;
    }
    return hasWindow;
}

void AppSessionModel::workspaceWindowDidAppear(const std::string& projectID,
                                               WindowIdentity window) {
    // A window may report its appearance more than once; a second token would overwrite the first,
    // which could then not be unregistered.
    if (visibleWorkspaceWindows_.contains(window)) {
        return;
    }
    const std::string token = support::makeLowercaseUUIDString();
    visibleWorkspaceWindows_[window] = VisibleWorkspaceWindow{projectID, token};
    std::optional<std::string> openingToken;
    // Taking the entry out makes a later releaseOpeningReservation for this token do nothing, so
    // it is not unregistered twice.
    if (const auto entry = openingUsageTokens_.find(projectID);
        entry != openingUsageTokens_.end()) {
        openingToken = entry->second;
        openingUsageTokens_.erase(entry);
    }
    // The window's token is registered before the opening token is given back, so the project
    // is never free in between.
    collaborators_.openProjectRegistry.registerToken(projectID, token);
    if (openingToken) {
        collaborators_.openProjectRegistry.unregisterToken(*openingToken);
    }
    Q_EMIT visibleWorkspaceWindowsChanged();
}

void AppSessionModel::workspaceWindowWillClose(WindowIdentity window) {
    if (visibleWorkspaceWindows_.contains(window)) {
        closingWorkspaceWindowIDs_.insert(window);
    }
}

void AppSessionModel::workspaceWindowDidDisappear(WindowIdentity window,
                                                  std::function<void(bool)> done) {
    // The mark goes first, even for an unknown window, because a later window could get the same
    // identity and would otherwise start out as closing.
    closingWorkspaceWindowIDs_.erase(window);
    const auto entry = visibleWorkspaceWindows_.find(window);
    if (entry == visibleWorkspaceWindows_.end()) {
        done(false);
        return;
    }
    // Copied, since the erase below destroys the entry and `finish` may need the project and token
    // much later.
    const VisibleWorkspaceWindow closed = entry->second;
    visibleWorkspaceWindows_.erase(entry);
    Q_EMIT visibleWorkspaceWindowsChanged();
    const std::string& projectID = closed.projectID;

    // The window's token stays registered until the end, after the close has finished, so that
    // the project cannot be trashed while its session is still flushing.
    auto finish = [this, closed, done = std::move(done)](bool mayShowDashboard) {
        // Emptiness is judged when the close has ended, not when the window went away. If another
        // project's window appeared during the flush, `done` gets false. The second test covers
        // windows that appear while the token is unregistered.
        const bool wasEmpty = visibleWorkspaceWindows_.empty();
        collaborators_.openProjectRegistry.unregisterToken(closed.usageToken);
        done(wasEmpty && visibleWorkspaceWindows_.empty() && mayShowDashboard);
    };

    // The session stays for the project's other window. That window also keeps the map from being
    // empty, so `done` gets false despite the true passed here.
    if (hasVisibleWorkspaceWindow(projectID)) {
        finish(true);
        return;
    }
    // Marked before workspaceSessionsChanged goes out, so that an open made in response is
    // deferred and does not start a second session beside the closing one.
    closingProjectIDs_.insert(projectID);
    const auto sessionEntry = workspaceSessions_.find(projectID);
    if (sessionEntry == workspaceSessions_.end()) {
        // The mark must be gone before the deferred open starts, or `open` would defer the request
        // again. With no session there is no closing revision, so the request keeps its own.
        closingProjectIDs_.erase(projectID);
        const bool startedDeferredOpen =
            !isPreparingForTermination_ && startDeferredOpen(projectID, std::nullopt);
        finish(!startedDeferredOpen);
        return;
    }

    std::unique_ptr<workspace::WorkspaceSession> session = std::move(sessionEntry->second);
    workspaceSessions_.erase(sessionEntry);
    Q_EMIT workspaceSessionsChanged();
    if (collaborators_.workspaceControlCenter != nullptr) {
        collaborators_.workspaceControlCenter->unregisterProject(projectID);
    }
    workspace::WorkspaceSession& closing = *session;
    closingSessions_[projectID] = std::move(session);
    closingTasks_.insert(projectID);
    QPointer<AppSessionModel> guard(this);
    collaborators_.sessions.closeSession(
        closing, [guard, projectID, finish = std::move(finish)](std::int64_t revision) mutable {
            if (!guard) {
                return;
            }
            AppSessionModel& model = *guard;
            model.closingTasks_.erase(projectID);
            if (auto node = model.closingSessions_.extract(projectID)) {
                // Destroyed at a later turn: the close's own callbacks are still on the stack.
                node.mapped().release()->deleteLater();
            }
            model.closingProjectIDs_.erase(projectID);
            // The reopened project is asked for at the revision the close reported: if that is 7,
            // expectedRevision becomes 7, whatever the deferred request held.
            const bool startedDeferredOpen =
                !model.isPreparingForTermination_ && model.startDeferredOpen(projectID, revision);
            // Runs after the deferred open, which has registered its opening token by now. Giving
            // back the window's token first would leave the project free for a moment.
            finish(!startedDeferredOpen);
        });
}

bool AppSessionModel::startDeferredOpen(const std::string& projectID,
                                        std::optional<std::int64_t> expectedRevision) {
    // The entry is taken out before `open` runs, so a request deferred anew is stored as a fresh
    // entry. The result tells that a request was handed to `open`, not that its project opened.
    auto node = deferredWorkspaceOpens_.extract(projectID);
    if (!node) {
        return false;
    }
    DeferredWorkspaceOpen deferred = std::move(node.mapped());
    scene::OpenLibraryProjectRequest request = deferred.request;
    if (expectedRevision) {
        request.expectedRevision = expectedRevision;
    }
    open(request, std::move(deferred.present), std::move(deferred.projectUnavailable));
    return true;
}

// ---- Notification presentations ----

void AppSessionModel::requestWorkspaceNotificationPresentation(
    const std::optional<MirelWorkspaceNotificationTarget>& target, const std::string& projectID) {
    // No target means withdrawing the project's pending presentation, if it has one.
    if (!target) {
        if (workspaceNotificationPresentations_.erase(projectID) > 0) {
            Q_EMIT notificationPresentationsChanged();
        }
        return;
    }
    // Each request gets a new ID, even for the same target. If a window has read presentation A
    // and B arrives before it consumes A, consuming A leaves B in place.
    workspaceNotificationPresentations_[projectID] =
        MirelWorkspaceNotificationPresentation{support::makeUUIDString(), *target};
    Q_EMIT notificationPresentationsChanged();
}

// Reading leaves the presentation pending; it goes away when it is consumed, discarded or
// withdrawn.
std::optional<MirelWorkspaceNotificationPresentation>
AppSessionModel::workspaceNotificationPresentation(const WorkspaceWindowID& windowID) const {
    const auto entry = workspaceNotificationPresentations_.find(windowID.projectID);
    if (entry == workspaceNotificationPresentations_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

void AppSessionModel::consumeWorkspaceNotificationPresentation(const std::string& presentationID,
                                                               const std::string& projectID) {
    const auto entry = workspaceNotificationPresentations_.find(projectID);
    if (entry == workspaceNotificationPresentations_.end() || entry->second.id != presentationID) {
        return;  // a newer request replaced the one consumed; keep it
    }
    workspaceNotificationPresentations_.erase(entry);
    Q_EMIT notificationPresentationsChanged();
}

void AppSessionModel::discardWorkspaceNotificationPresentation(const std::string& projectID) {
    // Unlike consuming, this drops the presentation whatever its ID.
    if (workspaceNotificationPresentations_.erase(projectID) > 0) {
        Q_EMIT notificationPresentationsChanged();
    }
}

// ---- Dashboard window ----

void AppSessionModel::attachDashboardWindow(QWidget* window) {
    // The window is not owned: the QPointer becomes null when the window is destroyed, and showing
    // or hiding then reports false.
    dashboardWindow_ = window;
    setDashboardPresented(window != nullptr && window->isVisible());
}

bool AppSessionModel::showDashboardWindow() {
    QWidget* window = dashboardWindow_.data();
    if (window == nullptr) {
        setDashboardPresented(false);
        return false;
    }
    // Shown means on screen: a minimized state (which the window system may hold while the
    // window reads as shown) is cleared, keeping a maximized one.
    if (window->windowState() & Qt::WindowMinimized) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    // Showing a window that is already visible changes nothing, so it is also raised above the
    // others and asked to become active.
    window->raise();
    window->activateWindow();
    setDashboardPresented(true);
    return true;
}

bool AppSessionModel::hideDashboardWindow() {
    QWidget* window = dashboardWindow_.data();
    if (window != nullptr) {
        window->hide();
    }
    setDashboardPresented(false);
    return window != nullptr;
}

// Records the state and tells listeners; it does not show or hide the window itself.
void AppSessionModel::setDashboardPresented(bool presented) {
    if (isDashboardPresented_ == presented) {
        return;
    }
    isDashboardPresented_ = presented;
    Q_EMIT dashboardPresentedChanged();
}

// ---- Plain properties ----

void AppSessionModel::setOpenFailure(std::optional<ProjectOperationFailure> failure) {
    if (openFailure_ == failure) {
        return;
    }
    openFailure_ = std::move(failure);
    Q_EMIT openFailureChanged();
}

void AppSessionModel::setFailedOpenRequest(
    std::optional<scene::OpenLibraryProjectRequest> request) {
    // No signal goes out for this value, so listeners have to read it when they need it.
    failedOpenRequest_ = std::move(request);
}

void AppSessionModel::setPreparingForTermination(bool preparing) {
    // Only the flag changes: opens already running go on, and clearing it does not start a
    // deferred open.
    isPreparingForTermination_ = preparing;
}

}  // namespace mirel::app
