#include "Mirel/App/Launch/MirelApp.h"

#include <QApplication>
#include <QSettings>
#include <QTimer>

#include "Mirel/App/Launch/MirelAccountComposition.h"
#include "Mirel/App/Launch/MirelRenderOutputComposition.h"
#include "Mirel/App/Launch/ShippedResourceAccessCatalog.h"
#include "Mirel/App/Launch/ShippedResources.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Session/WorkspaceControlCenterRegistration.h"
#include "Mirel/App/Session/WorkspaceSessionFactory.h"
#include "Mirel/App/Windows/DashboardAccountGate.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Dashboard/Content/ServerResourceTemplateCatalog.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/DesktopPreferences.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {

// Everything the root builds, declared (and so built) in the composition order; each member
// holds references only to members above it.
namespace {

// The per-user settings of the windows ($XDG_CONFIG_HOME/Mirel/Mirel.conf).
QSettings windowSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirel"),
                     QStringLiteral("Mirel"));
}

// The workspace control centre, or none when its runtime folder cannot be prepared: the
// application then runs without the agent's control channel.
std::unique_ptr<workspace::MirelWorkspaceControlCenter> makeControlCenter() {
    try {
        return std::make_unique<workspace::MirelWorkspaceControlCenter>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

// Everything the root builds, declared (and so built) in the composition order; each member
// holds references only to members above it.
struct MirelApp::Services {
    Services(MirelMenuCommandBridge& bridge,
             const MirelProjectLibraryComposition::Components& library)
        : delegate(bridge),
          repository(library.activation.directory,
                     repository::FileProjectRepository::Collaborators{nullptr, nullptr, nullptr,
                                                                      &shippedResources, nullptr}),
          shippedCatalog(catalog::BundledCatalogLocation::deviceAssetsRoot()),
          resourceCatalog(shippedCatalog,
                          {std::make_shared<catalog::BundledTemplateLocator>(
                               catalog::BundledCatalogLocation::resourcesRoot(), nullptr),
                           catalog::BundledCatalogLocation::deviceAssetsRoot(),
                           {}}),
          controlCenter(makeControlCenter()),
          renderOutput(
              MirelRenderOutputComposition::workspace(repository, library.activation.libraryID)),
          projectCatalog(library.activation.directory, library.thumbnailDirectory),
          templateCatalog(resourceCatalog),
          resourceAccess(shippedCatalog),
          openProject(repository),
          refreshOpenProject(repository),
          sessionFactory(workspace::WorkspaceSessionServices{repository, repository, repository,
                                                             repository, repository,
                                                             refreshOpenProject, repository}),
          appModel(AppSessionModel::Collaborators{openProject, registry, sessionFactory,
                                                  controlCenter ? &*controlRegistration : nullptr}),
          dashboardModel(dashboard::DashboardViewModelServices{
              dashboard::LoadDashboardContentUseCase(projectCatalog, templateCatalog),
              scene::ImportMirelProjectCopyUseCase(repository, repository, resourceAccess, nullptr),
              scene::MoveProjectToTrashUseCase(repository, registry)}) {}

    MirelApplicationDelegate delegate;
    ShippedResources shippedResources;
    repository::FileProjectRepository repository;
    catalog::BundledResourceCatalogLoader shippedCatalog;
    catalog::ServerResourceCatalogProvider resourceCatalog;
    OpenProjectRegistry registry;
    std::unique_ptr<workspace::MirelWorkspaceControlCenter> controlCenter;
    std::optional<WorkspaceControlCenterRegistration> controlRegistration =
        controlCenter
            ? std::optional<WorkspaceControlCenterRegistration>(std::in_place, *controlCenter)
            : std::nullopt;
    std::unique_ptr<MirelRenderOutputComposition> renderOutput;
    dashboard::FileDashboardProjectCatalog projectCatalog;
    dashboard::ServerResourceTemplateCatalog templateCatalog;
    ShippedResourceAccessCatalog resourceAccess;
    scene::OpenLibraryProjectUseCase openProject;
    scene::RefreshOpenProjectUseCase refreshOpenProject;
    WorkspaceSessionFactory sessionFactory;
    AppSessionModel appModel;
    dashboard::DashboardViewModel dashboardModel;
    SignedInAccountGate accountGate;
};

MirelApp::MirelApp(MirelMenuCommandBridge& bridge, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      library_(MirelProjectLibraryComposition::make()),
      account_(std::make_unique<MirelAccountComposition>(
          QCoreApplication::applicationVersion().toStdString())) {
    services_ = std::make_unique<Services>(bridge_, library_);
    services_->delegate.setTerminationHandler([this] { terminate(); });

    // The dashboard asks for a window when none is attached (the bridge or a workspace window
    // found none to bring forward).
    AppSessionModel& app = services_->appModel;
    connect(&app, &AppSessionModel::dashboardPresentedChanged, this, [this] {
        if (services_->appModel.isDashboardPresented() &&
            services_->appModel.dashboardWindow() == nullptr) {
            showDashboardWindow();
        }
    });
}

MirelApp::~MirelApp() {
    for (const auto& [projectID, window] : workspaceWindows_) {
        delete window.data();
    }
    for (const auto& window : closingWindows_) {
        delete window.data();
    }
    delete dashboardWindow_.data();
}

repository::FileProjectRepository& MirelApp::repository() {
    return services_->repository;
}
OpenProjectRegistry& MirelApp::openProjectRegistry() {
    return services_->registry;
}
AppSessionModel& MirelApp::sessionModel() {
    return services_->appModel;
}
dashboard::DashboardViewModel& MirelApp::dashboardModel() {
    return services_->dashboardModel;
}
DashboardAccountGate& MirelApp::accountGate() {
    return services_->accountGate;
}
MirelAccountComposition& MirelApp::account() {
    return *account_;
}
MirelApplicationDelegate& MirelApp::delegate() {
    return services_->delegate;
}
MirelRenderOutputComposition& MirelApp::renderOutput() {
    return *services_->renderOutput;
}
DashboardWindow& MirelApp::dashboardWindow() {
    return *dashboardWindow_;
}
MirelRootView& MirelApp::rootView() {
    return *rootView_;
}

WorkspaceWindowRoot* MirelApp::workspaceWindow(const std::string& projectID) const {
    const auto entry = workspaceWindows_.find(projectID);
    return entry == workspaceWindows_.end() ? nullptr : entry->second.data();
}

std::vector<WorkspaceWindowRoot*> MirelApp::workspaceWindows() const {
    std::vector<WorkspaceWindowRoot*> windows;
    for (const auto& [projectID, window] : workspaceWindows_) {
        if (window) {
            windows.push_back(window.data());
        }
    }
    return windows;
}

// ---- Launch and the dashboard window ----

void MirelApp::launch() {
    showDashboardWindow();
    services_->delegate.applicationDidFinishLaunching();
    account_->start();
}

void MirelApp::showDashboardWindow() {
    if (isTerminating_) {
        return;
    }
    if (!dashboardWindow_) {
        auto* window = new DashboardWindow(DashboardWindow::Callbacks{
            [this] { dashboardShown(); }, [this] { dashboardRequestedClose(); },
            [] { return MirelApplicationDelegate::isTerminating(); }});
        rootView_ = new MirelRootView(
            MirelRootView::Environment{
                services_->appModel, services_->dashboardModel, services_->accountGate,
                [this](const WorkspaceWindowID& windowID) { openWorkspaceWindow(windowID); }},
            window);
        window->setCentralWidget(rootView_);
        window->setWindowTitle(widgets::localized("dashboard.title"));
        dashboardWindow_ = window;
        applyDashboardAppearance();
        services_->delegate.installMenuBar(*window);
        connect(&widgets::DesktopPreferences::shared(), &widgets::DesktopPreferences::changed,
                window, [this] {
                    applyDashboardAppearance();
                    services_->delegate.installMenus();
                });
    }
    dashboardWindow_->show();
    services_->appModel.attachDashboardWindow(dashboardWindow_);
    services_->appModel.showDashboardWindow();
}

void MirelApp::applyDashboardAppearance() {
    // The installation preferences start at "system" (their editor comes with the settings): the
    // dashboard follows the desktop's light or dark look.
    const widgets::Appearance appearance = widgets::DesktopPreferences::shared().appearance();
    widgets::applyWindowAppearance(*dashboardWindow_, appearance);
    rootView_->setAppearance(appearance);
}

void MirelApp::dashboardShown() {
    // Each time the dashboard shows, the bridge is bound to the models and hands over what it
    // queued before they existed.
    services_->appModel.attachDashboardWindow(dashboardWindow_);
    bridge_.bind(&services_->appModel, &services_->dashboardModel, &services_->accountGate);
    bridge_.deliverPendingProjectPackageURLs();
    bridge_.deliverPendingSystemNotificationDestinations();
}

void MirelApp::dashboardRequestedClose() {
    AppSessionModel& app = services_->appModel;
    if (app.hasVisibleWorkspaceWindows()) {
        app.hideDashboardWindow();
        return;
    }
    // With no workspace window a hidden dashboard would leave the application running without
    // any window to come back to: the dashboard goes to the task bar instead.
    if (dashboardWindow_) {
        dashboardWindow_->showMinimized();
    }
}

bool MirelApp::openFiles(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) {
        bridge_.presentDashboard();
        return true;
    }
    return services_->delegate.openFiles(paths);
}

// ---- Workspace windows ----

void MirelApp::openWorkspaceWindow(const WorkspaceWindowID& windowID) {
    if (isTerminating_) {
        return;
    }
    if (WorkspaceWindowRoot* existing = workspaceWindow(windowID.projectID)) {
        if (existing->isMinimized()) {
            existing->showNormal();
        }
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    auto* window = new WorkspaceWindowRoot(
        windowID, WorkspaceWindowRoot::Environment{
                      services_->appModel, services_->dashboardModel,
                      [] { return MirelApplicationDelegate::isTerminating(); },
                      [this] { showDashboardWindow(); },
                      [this](workspace::WorkspaceView& view) { prepareWorkspaceView(view); }});
    workspaceWindows_[windowID.projectID] = window;
    services_->delegate.installMenuBar(*window, [window] { return window->commandResponder(); });
    const auto watchResponder = [this, window] {
        if (auto* responder = window->commandResponder()) {
            connect(responder, &workspace::WorkspaceHistoryCommandResponder::validationChanged,
                    &services_->delegate, &MirelApplicationDelegate::refreshValidation,
                    Qt::UniqueConnection);
        }
        services_->delegate.refreshValidation();
    };
    connect(window, &WorkspaceWindowRoot::contentChanged, this, watchResponder);
    watchResponder();
    connect(window, &WorkspaceWindowRoot::windowWillClose, this, [this, window] {
        // A new open of the project gets a new window, not the one going away.
        const auto entry = workspaceWindows_.find(window->windowID()->projectID);
        if (entry != workspaceWindows_.end() && entry->second == window) {
            workspaceWindows_.erase(entry);
        }
        closingWindows_.emplace_back(window);
    });
    connect(window, &WorkspaceWindowRoot::closeHandled, this,
            [this, window] { workspaceWindowClosed(window); });
    window->show();
    window->raise();
    window->activateWindow();
    Q_EMIT workspaceWindowOpened(window);
}

void MirelApp::prepareWorkspaceView(workspace::WorkspaceView& view) {
    // The toolbar label style is one choice for every workspace window, kept across runs.
    const QSettings settings = windowSettings();
    view.setToolbarLabelStyle(workspace::loadWorkspaceToolbarLabelStyle(settings));
    connect(&view, &workspace::WorkspaceView::toolbarLabelStyleChosen, this,
            [this](workspace::WorkspaceToolbarLabelStyle style) {
                QSettings stored = windowSettings();
                workspace::saveWorkspaceToolbarLabelStyle(stored, style);
                for (WorkspaceWindowRoot* window : workspaceWindows()) {
                    if (workspace::WorkspaceView* other = window->workspaceView()) {
                        other->setToolbarLabelStyle(style);
                    }
                }
            });
}

void MirelApp::workspaceWindowClosed(WorkspaceWindowRoot* window) {
    std::erase_if(closingWindows_,
                  [window](const auto& entry) { return entry == window || !entry; });
    window->deleteLater();
    quitIfTerminated();
}

// ---- Termination ----

void MirelApp::terminate() {
    if (isTerminating_) {
        return;
    }
    isTerminating_ = true;
    services_->appModel.setPreparingForTermination(true);
    if (dashboardWindow_) {
        dashboardWindow_->hide();
    }
    // Closing a workspace window commits its pending edits and releases its history before the
    // application ends; nothing is moved to the Trash now.
    for (WorkspaceWindowRoot* window : workspaceWindows()) {
        window->close();
    }
    quitIfTerminated();
}

void MirelApp::quitIfTerminated() {
    if (!isTerminating_) {
        return;
    }
    std::erase_if(closingWindows_, [](const auto& window) { return !window; });
    if (!workspaceWindows().empty() || !closingWindows_.empty()) {
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

}  // namespace mirel::app
