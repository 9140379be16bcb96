#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>
#include "Mirel/App/Windows/DashboardAccountGate.h"

#include "Mirel/App/Notifications/MirelSystemNotificationDestination.h"
#include "Mirel/Workspace/Views/MirelWorkspaceNotificationPresentation.h"

namespace mirel::dashboard {
class DashboardViewModel;
}

namespace mirel::app {

class AppSessionModel;

// Connects the callers that exist before any model (the application delegate, its menus, the
// single-instance channel, notification clicks) with the application's models: holds weak
// references to the session, dashboard and account models once the dashboard window has bound
// them, answers the menus' enablement questions, brings the dashboard forward, and queues
// project packages and notification destinations until the models exist.
//
// Main thread only. The application uses `shared()`; tests make their own.
class MirelMenuCommandBridge final : public QObject {
    Q_OBJECT
public:
    // The names of the requests the dashboard views act on.
    static constexpr const char* kOpenSettings = "mirel.dashboard.open-settings";
    static constexpr const char* kRequestNewProject = "mirel.dashboard.request-new-project";
    static constexpr const char* kRequestOpenProject = "mirel.dashboard.request-open-project";
    static constexpr const char* kFocusSearch = "mirel.dashboard.focus-search";
    static constexpr const char* kOpenAppMessage = "mirel.dashboard.open-app-message";
    static constexpr const char* kOpenSupport = "mirel.dashboard.open-support";

    explicit MirelMenuCommandBridge(QObject* parent = nullptr);
    ~MirelMenuCommandBridge() override;

    // The application's instance, created on first use.
    static MirelMenuCommandBridge& shared();

    // Set by the dashboard window each time it shows; each reference reads as absent once its
    // model is gone.
    void bind(AppSessionModel* appModel, dashboard::DashboardViewModel* dashboardModel,
              DashboardAccountGate* accountModel);
    // All three models are present.
    bool isBound() const;

    // Whether new project, open project and search projects may run now.
    bool canPerformProjectAction() const;
    // Whether settings and keyboard shortcuts may open now.
    bool canPresentSettings() const;
    // Whether an update check may start now (a feed is configured and no check runs).
    bool canCheckForUpdates() const;
    void setUpdateCheckAvailability(std::function<bool()> canCheck);
    bool hasVisibleWorkspace() const;
    std::size_t visibleWorkspaceCount() const;

    // Brings the dashboard window forward (or asks for it to be opened).
    void presentDashboard();

    // Accepts the project packages among `urls` (file paths ending in ".mirel", any letter
    // case); false, and nothing changed, when there is none.
    bool requestOpenProjectPackages(const std::vector<std::filesystem::path>& urls);
    // Hands the queued packages to the dashboard model once it is bound.
    void deliverPendingProjectPackageURLs();
    const std::vector<std::filesystem::path>& pendingProjectPackageURLs() const {
        return pendingProjectPackageURLs_;
    }

    // Delivers a clicked notification's destination now, or queues it (once) until bound.
    void requestSystemNotificationDestination(
        const MirelSystemNotificationDestination& destination);
    void deliverPendingSystemNotificationDestinations();
    const std::vector<MirelSystemNotificationDestination>& pendingSystemNotificationDestinations()
        const {
        return pendingSystemNotificationDestinations_;
    }

    // Sends a request to the dashboard views (see dashboardRequested).
    void postDashboardRequest(const QString& name, const QString& object = {});
    // Starts an interactive check for updates (see updateCheckRequested).
    void requestUpdateCheck();

    // Shows a file in the desktop's file manager; the default asks the file manager over D-Bus
    // and falls back to opening the containing folder.
    void setFileRevealer(std::function<void(const std::filesystem::path&)> revealer);

Q_SIGNALS:
    // Something the menus' enablement depends on may have changed.
    void validationChanged();
    // A request the dashboard views act on ("mirel.dashboard.open-settings" with "preferences"
    // or "shortcuts", ...); `object` is empty when the request has none.
    void dashboardRequested(const QString& name, const QString& object);
    // An interactive check for updates was asked for.
    void updateCheckRequested();

private:
    void deliver(const MirelSystemNotificationDestination& destination);
    void openWorkspace(const std::string& projectID,
                       const std::optional<workspace::MirelWorkspaceNotificationTarget>& target);
    void watch(QObject* model);

    QPointer<AppSessionModel> appModel_;
    QPointer<dashboard::DashboardViewModel> dashboardModel_;
    QPointer<DashboardAccountGate> accountModel_;
    std::vector<std::filesystem::path> pendingProjectPackageURLs_;
    std::vector<MirelSystemNotificationDestination> pendingSystemNotificationDestinations_;
    std::function<void(const std::filesystem::path&)> revealFile_;
    std::function<bool()> canCheckForUpdates_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace mirel::app
