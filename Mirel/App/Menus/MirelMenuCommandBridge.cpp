/*
 * Stands between callers that may run before the application's models exist and the session,
 * dashboard and account models that a later bind supplies. Requests to open packages or follow a
 * notification are delivered at once when the needed models are there; otherwise they wait in two
 * queues without duplicates, which the deliver methods empty. Binding does not send the queues
 * itself, so a deliver call has to follow it. Changes in the bound models are passed on as one
 * signal, on which menus ask the enablement questions again. The models are held weakly and can
 * vanish between calls, so each use tests for them first.
 */
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"

#include <QApplication>
#include <algorithm>
#include <cctype>

#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Windows/DashboardAccountGate.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Workspace/Export/QtExportDestinationDialogs.h"

namespace mirel::app {

namespace {

// Compares the extension in lower case and refuses relative paths: "/home/a/Plan.MIREL" passes,
// "Plan.mirel" does not. A file named just ".mirel" is refused too, because std::filesystem reads
// a leading dot as part of the stem and gives an empty extension. The disk is not consulted, so a
// path that passes may not exist.
bool isProjectPackagePath(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".mirel" && path.is_absolute();
}

// Asks the desktop's file manager to show the file selected, without waiting for its answer
// (the export panel's way); opens the containing folder when no file manager answers.
void revealInFileManager(const std::filesystem::path& file) {
    workspace::FileManagerRevealer().reveal(file);
}

}  // namespace

MirelMenuCommandBridge::MirelMenuCommandBridge(QObject* parent)
    : QObject(parent), revealFile_(revealInFileManager) {}

MirelMenuCommandBridge::~MirelMenuCommandBridge() = default;

MirelMenuCommandBridge& MirelMenuCommandBridge::shared() {
    static auto* bridge = new MirelMenuCommandBridge();  // lives until the process ends
    return *bridge;
}

// Replaces the default revealer; with an empty function, a notification that reveals a file does
// nothing.
void MirelMenuCommandBridge::setFileRevealer(
    std::function<void(const std::filesystem::path&)> revealer) {
    revealFile_ = std::move(revealer);
}

void MirelMenuCommandBridge::postDashboardRequest(const QString& name, const QString& object) {
    Q_EMIT dashboardRequested(name, object);
}

void MirelMenuCommandBridge::requestUpdateCheck() {
    Q_EMIT updateCheckRequested();
}

void MirelMenuCommandBridge::bind(AppSessionModel* appModel,
                                  dashboard::DashboardViewModel* dashboardModel,
                                  DashboardAccountGate* accountModel) {
    // Binding again, even to the same models, must first drop the earlier connections; otherwise
    // one model change would emit validationChanged once for each past bind, and models no longer
    // bound would still trigger it.
    for (const QMetaObject::Connection& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    appModel_ = appModel;
    dashboardModel_ = dashboardModel;
    accountModel_ = accountModel;
    if (appModel != nullptr) {
        connections_.push_back(connect(appModel, &AppSessionModel::openingChanged, this,
                                       &MirelMenuCommandBridge::validationChanged));
        connections_.push_back(connect(appModel, &AppSessionModel::visibleWorkspaceWindowsChanged,
                                       this, &MirelMenuCommandBridge::validationChanged));
        // Qt clears QPointers before it emits destroyed, so whoever validates on this signal
        // already finds the model absent and the items that need it turn off.
        connections_.push_back(connect(appModel, &QObject::destroyed, this,
                                       &MirelMenuCommandBridge::validationChanged));
    }
    if (dashboardModel != nullptr) {
        using dashboard::DashboardViewModel;
        // The braced list compiles because the three signals have the same member function type; a
        // signal with other parameters needs its own connect.
        for (auto signal : {&DashboardViewModel::pendingWorkspaceRequestChanged,
                            &DashboardViewModel::projectActionStateChanged,
                            &DashboardViewModel::pendingCreationTemplateChanged}) {
            connections_.push_back(
                connect(dashboardModel, signal, this, &MirelMenuCommandBridge::validationChanged));
        }
        if (dashboard::DashboardDeviceCatalogModel* catalog = dashboardModel->deviceCatalog()) {
            connections_.push_back(
                connect(catalog, &dashboard::DashboardDeviceCatalogModel::pendingCreationChanged,
                        this, &MirelMenuCommandBridge::validationChanged));
        }
        connections_.push_back(connect(dashboardModel, &QObject::destroyed, this,
                                       &MirelMenuCommandBridge::validationChanged));
    }
    if (accountModel != nullptr) {
        connections_.push_back(connect(accountModel, &DashboardAccountGate::presentedSheetChanged,
                                       this, &MirelMenuCommandBridge::validationChanged));
        connections_.push_back(connect(accountModel, &QObject::destroyed, this,
                                       &MirelMenuCommandBridge::validationChanged));
    }
    // Sent also when null models were passed, since losing a model changes the answers as much as
    // gaining one.
    Q_EMIT validationChanged();
}

bool MirelMenuCommandBridge::isBound() const {
    return appModel_ && dashboardModel_ && accountModel_;
}

// True just when nothing else claims the dashboard: no account sheet, no workspace opening, no
// creation waiting for its sheet, no pending request and no running action. A new condition here
// also needs its change signal connected in bind, or the menus keep their old state.
bool MirelMenuCommandBridge::canPerformProjectAction() const {
    if (!isBound()) {
        return false;
    }
    if (accountModel_->presentedSheet().has_value() || appModel_->isOpeningWorkspace()) {
        return false;
    }
    // A creation from a catalog device or composition waits for its sheet, as a template does.
    if (const dashboard::DashboardDeviceCatalogModel* catalog = dashboardModel_->deviceCatalog();
        catalog != nullptr && (catalog->pendingCreationDevice().has_value() ||
                               catalog->pendingCreationComposition().has_value())) {
        return false;
    }
    return !dashboardModel_->pendingWorkspaceRequest().has_value() &&
           !dashboardModel_->projectActionState().isRunning() &&
           !dashboardModel_->pendingCreationTemplate().has_value();
}

// Needs no dashboard model and ignores a workspace being opened, so settings can be available
// while project actions are not.
bool MirelMenuCommandBridge::canPresentSettings() const {
    return appModel_ && accountModel_ && !accountModel_->presentedSheet().has_value();
}

// False until an availability function has been set.
bool MirelMenuCommandBridge::canCheckForUpdates() const {
    return canCheckForUpdates_ && canCheckForUpdates_();
}

void MirelMenuCommandBridge::setUpdateCheckAvailability(std::function<bool()> canCheck) {
    canCheckForUpdates_ = std::move(canCheck);
}

bool MirelMenuCommandBridge::hasVisibleWorkspace() const {
    return appModel_ && appModel_->hasVisibleWorkspaceWindows();
}

std::size_t MirelMenuCommandBridge::visibleWorkspaceCount() const {
    return appModel_ ? appModel_->visibleWorkspaceWindows().size() : 0;
}

void MirelMenuCommandBridge::presentDashboard() {
    if (!appModel_) {
        return;
    }
    if (!appModel_->showDashboardWindow()) {
        // No dashboard window to bring forward: the application opens one for this flag.
        appModel_->setDashboardPresented(true);
    }
}

// Paths are normalised as text first, so "/a/./b/../P.mirel" and "/a/P.mirel" count as one
// package; symbolic links are not resolved. True means accepted, not opened: it is also returned
// when the package was already queued or no dashboard model exists yet.
bool MirelMenuCommandBridge::requestOpenProjectPackages(
    const std::vector<std::filesystem::path>& urls) {
    std::vector<std::filesystem::path> packages;
    for (const std::filesystem::path& url : urls) {
        const std::filesystem::path standardised = url.lexically_normal();
        if (isProjectPackagePath(standardised)) {
            packages.push_back(standardised);
        }
    }
    if (packages.empty()) {
        return false;
    }
    for (std::filesystem::path& package : packages) {
        // Checked against the growing queue, so repeats within one request are dropped as well.
        if (std::find(pendingProjectPackageURLs_.begin(), pendingProjectPackageURLs_.end(),
                      package) == pendingProjectPackageURLs_.end()) {
            pendingProjectPackageURLs_.push_back(std::move(package));
        }
    }
    deliverPendingProjectPackageURLs();
    return true;
}

// Waits for the dashboard model alone, unlike notification destinations, which need all three
// models.
void MirelMenuCommandBridge::deliverPendingProjectPackageURLs() {
    if (!dashboardModel_ || pendingProjectPackageURLs_.empty()) {
        return;
    }
    presentDashboard();
    std::vector<std::filesystem::path> packages;
    // The queue is emptied before the model is called, so a request that arrives during the call
    // is neither lost nor handed over twice.
    packages.swap(pendingProjectPackageURLs_);
    dashboardModel_->enqueueProjectPackageOpenRequests(packages);
}

void MirelMenuCommandBridge::requestSystemNotificationDestination(
    const MirelSystemNotificationDestination& destination) {
    if (isBound()) {
        deliver(destination);
        return;
    }
    if (std::find(pendingSystemNotificationDestinations_.begin(),
                  pendingSystemNotificationDestinations_.end(),
                  destination) == pendingSystemNotificationDestinations_.end()) {
        pendingSystemNotificationDestinations_.push_back(destination);
    }
}

void MirelMenuCommandBridge::deliverPendingSystemNotificationDestinations() {
    if (!isBound()) {
        return;
    }
    std::vector<MirelSystemNotificationDestination> destinations;
    destinations.swap(pendingSystemNotificationDestinations_);
    for (const MirelSystemNotificationDestination& destination : destinations) {
        deliver(destination);
    }
}

void MirelMenuCommandBridge::deliver(const MirelSystemNotificationDestination& destination) {
    using Kind = MirelSystemNotificationDestination::Kind;
    // Cases that lead to the dashboard bring it forward before they emit their request; revealing
    // a file leaves the windows as they are.
    switch (destination.kind) {
        case Kind::appMessage:
            presentDashboard();
            Q_EMIT dashboardRequested(QString::fromLatin1(kOpenAppMessage),
                                      QString::fromStdString(destination.value));
            break;
        case Kind::workspace:
            openWorkspace(destination.value, std::nullopt);
            break;
        case Kind::workspaceConversation:
            openWorkspace(destination.value,
                          workspace::MirelWorkspaceNotificationTarget::conversation(
                              destination.contextValue));
            break;
        case Kind::workspaceExport:
            openWorkspace(
                destination.value,
                workspace::MirelWorkspaceNotificationTarget::exportPanel(destination.contextValue));
            break;
        case Kind::revealFile:
            if (revealFile_) {
                revealFile_(destination.value);
            }
            break;
        case Kind::support:
            presentDashboard();
            Q_EMIT dashboardRequested(QString::fromLatin1(kOpenSupport), QString());
            break;
        case Kind::updates:
            presentDashboard();
            Q_EMIT updateCheckRequested();
            break;
        case Kind::dashboard:
            presentDashboard();
            break;
    }
}

// The target is handed to the session model before the open request is set, so it is already there
// when the request is acted on. If the dashboard model is absent, has a request pending or runs an
// action, no open request is made or queued, and the target is withdrawn so that it does not
// linger for a later opening of that project.
void MirelMenuCommandBridge::openWorkspace(
    const std::string& projectID,
    const std::optional<workspace::MirelWorkspaceNotificationTarget>& target) {
    presentDashboard();
    if (appModel_) {
        appModel_->requestWorkspaceNotificationPresentation(target, projectID);
    }
    if (dashboardModel_ && !dashboardModel_->pendingWorkspaceRequest().has_value() &&
        !dashboardModel_->projectActionState().isRunning()) {
        dashboardModel_->setPendingWorkspaceRequest(
            scene::OpenLibraryProjectRequest{projectID, std::nullopt});
        return;
    }
    if (appModel_) {
        appModel_->discardWorkspaceNotificationPresentation(projectID);
    }
}

}  // namespace mirel::app
