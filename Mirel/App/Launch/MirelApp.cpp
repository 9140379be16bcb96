#include "Mirel/App/Launch/MirelApp.h"

#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPainter>
#include <QPixmap>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardLegalLinks.h"
#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/AgentsViews.h"
#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/App/Launch/DownloadedResourceLocations.h"
#include "Mirel/App/Launch/MirelAccountComposition.h"
#include "Mirel/App/Launch/MirelAudioSources.h"
#include "Mirel/App/Launch/MirelConversationComposition.h"
#include "Mirel/App/Launch/MirelRenderOutputComposition.h"
#include "Mirel/App/Launch/ServedResourcePreviews.h"
#include "Mirel/App/Launch/SettingsAccountConnection.h"
#include "Mirel/App/Launch/ShippedResourceAccessCatalog.h"
#include "Mirel/App/Launch/ShippedResources.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Notifications/DashboardNotificationsPresenter.h"
#include "Mirel/App/Notifications/MirelNotificationComposition.h"
#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Session/WorkspaceCanvasBridges.h"
#include "Mirel/App/Session/WorkspaceControlCenterRegistration.h"
#include "Mirel/App/Session/WorkspaceDeviceBridges.h"
#include "Mirel/App/Session/WorkspaceInitialAudioWaveformLink.h"
#include "Mirel/App/Session/WorkspaceSessionFactory.h"
#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"
#include "Mirel/App/Windows/AlertStyle.h"
#include "Mirel/App/Windows/DashboardAccountModelAdapter.h"
#include "Mirel/App/Windows/DashboardAccountSheetPresenter.h"
#include "Mirel/App/Windows/DashboardSupportPagePresenter.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/App/Windows/SettingsNotificationGroups.h"
#include "Mirel/App/Windows/WorkspaceProjectFilmFrame.h"
#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"
#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledSceneDeviceCatalogValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/FallbackResourceCatalog.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryDirectory.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Service/ProjectConversationService.h"
#include "Mirel/Dashboard/Creation/DescribeDeviceProjectCreationUseCase.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalog.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardSettingsPresenting.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Diagnostics/MirelUpdateController.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Downloads/LocalFirstResourceInstaller.h"
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/ScriptApplicationRelauncher.h"
#include "Mirel/Settings/MirelSettingsComposition.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/DesktopPreferences.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Control/MirelWorkspaceControlCenter.h"
#include "Mirel/Workspace/Control/WorkspaceAgentHostLeftovers.h"
#include "Mirel/Workspace/Control/WorkspaceAgentTurnGate.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Export/WorkspaceExportComposition.h"
#include "Mirel/Workspace/Export/WorkspaceRenderDependencies.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {

// Counts the film renders running, which read the application's repository and renderer from
// workers, so that the application outlives every one of them.
struct FilmRenderGate {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;
    std::stop_source stop;
    MirelApp::FilmRenderProbe probe;

    // Counts a render in, unless the application is going.
    bool enter() {
        std::lock_guard lock(mutex);
        if (closed) {
            return false;
        }
        ++running;
        return true;
    }
    void leave() {
        std::lock_guard lock(mutex);
        if (--running == 0) {
            idle.notify_all();
        }
    }
    // Admits no further render, asks those running to stop and waits until they end.
    void closeAndWait() {
        {
            std::lock_guard lock(mutex);
            closed = true;
        }
        stop.request_stop();
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] {
            if (probe.quitWaits) {
                probe.quitWaits();
            }
            return running == 0;
        });
    }
};

// Everything the root builds, declared (and so built) in the composition order; each member
// holds references only to members above it.
namespace {

// Enough idle workers for the burst of picture loads the dashboard's first content asks for.
constexpr std::size_t kWorkersReservedWhileTheDriverLoads = 4;

// Qt's raster painting hands each large fill to its shared thread pool in parts and the window
// thread waits for the last part: with a thread per processor each part wakes a thread of its
// own, and on a loaded machine every woken thread waits for a processor, so the fill waits for
// the slowest of a dozen wake-ups. Two threads do a fill's millisecond of work after at most two.
constexpr int kQtPaintingThreads = 2;

// Fills the window's drawing buffer once before its first frame: the memory the window system
// shares for it is handed out page by page as it is first written, which would otherwise happen
// inside the turn that draws the first frame. The first frame draws the whole window anew, and
// nothing of this fill reaches the screen. A window already shown is left alone: its buffer
// holds what the screen shows.
void prepareWindowBuffer(QWidget& window) {
    QBackingStore* store = window.backingStore();
    if (store == nullptr || window.isVisible() || window.size().isEmpty()) {
        return;
    }
    const QRect area(QPoint(0, 0), window.size());
    store->resize(area.size());
    store->beginPaint(area);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(area, window.palette().window());
    }
    store->endPaint();
}

// The per-user settings of the windows ($XDG_CONFIG_HOME/Mirel/Mirel.conf).
QSettings windowSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Mirel"),
                     QStringLiteral("Mirel"));
}

// The workspace control centre, or none when its runtime folder cannot be prepared: the
// application then runs without the agent's control channel.
// Its requests are carried out only while their agent turn is live, as the runtime host writes
// it in the library's lock folder.
std::unique_ptr<workspace::MirelWorkspaceControlCenter> makeControlCenter(
    const std::filesystem::path& libraryFolder) {
    try {
        auto center = std::make_unique<workspace::MirelWorkspaceControlCenter>();
        const std::filesystem::path locks =
            repository::ProjectLibraryLayout(libraryFolder).projectLocksDirectory();
        center->setAgentTurnGate(std::make_shared<const workspace::WorkspaceAgentTurnGate>(locks));
        // The turn and lock files of runtime hosts that were killed are removed now, on a worker.
        support::runInBackground(
            QCoreApplication::instance(),
            [locks] { (void)workspace::WorkspaceAgentHostLeftovers::removeAbandoned(locks); },
            [](support::Outcome<void>) {});
        return center;
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The one agent provider model: the provider check through a runtime host client of its own and
// the plugin setup through the Codex CLI.
std::unique_ptr<agent::AgentProviderModel> makeAgentProviderModel() {
    agent::MirelRuntimeHostClient::Options options;
    options.verificationFailure = [] {
        return agent::ProjectConversationFailure(
            agent::ProjectConversationFailure::Code::runtimeUnavailable,
            widgets::localized("agents.error.installationIncomplete.message").toStdString(), false,
            true, widgets::localized("agents.error.installationIncomplete.action").toStdString());
    };
    const QString version = QCoreApplication::applicationVersion();
    auto probe = std::make_shared<agent::HostLocalCodexProviderProbe>(
        version.isEmpty() ? std::string("0") : version.toStdString(), nullptr,
        std::make_shared<agent::MirelRuntimeHostClient>(options));
    agent::LocalCodexPluginInstaller::Environment environment;
    environment.applicationExecutable = agent::currentExecutablePath();
    environment.locateCodex = [] { return agent::CodexExecutableLocator::locateIfInstalled(); };
    environment.processEnvironment = [] {
        return agent::CodexProcessProxyEnvironmentResolver().current().merging(
            agent::CodexProcessProxyEnvironmentResolver::currentProcessEnvironment());
    };
    auto installer = std::make_shared<agent::LocalCodexPluginInstaller>(
        environment, std::make_shared<agent::CodexPluginCommandRunner>());
    return std::make_unique<agent::AgentProviderModel>(
        std::make_shared<agent::InspectLocalCodexProviderUseCase>(probe),
        std::make_shared<agent::EnsureLocalCodexPluginUseCase>(installer));
}

// The dashboard's settings button: the settings window, on the tab the button names.
class SettingsButtonPresenter final : public dashboard::DashboardSettingsPresenting {
public:
    explicit SettingsButtonPresenter(MirelApp& app) : app_(app) {}
    void openSettings(const std::string& tab) override { app_.presentSettings(tab); }

private:
    MirelApp& app_;
};

// Switches the interface texts (and the process-wide language they read) to a stored language.
void showInterfaceLanguage(dashboard::InstallationLanguage language) {
    widgets::Localization::shared().setLanguage(
        language == dashboard::InstallationLanguage::simplifiedChinese
            ? widgets::InterfaceLanguage::simplifiedChinese
            : widgets::InterfaceLanguage::english);
}

// The export's view of the render side: its job and preview use cases and the registry of the
// destinations the user chooses.
workspace::WorkspaceRenderDependencies makeRenderDependencies(
    MirelRenderOutputComposition& renderOutput) {
    MirelRenderOutputComposition* composition = &renderOutput;
    return workspace::WorkspaceRenderDependencies::make(
        renderOutput.useCases(), renderOutput.renderPreview(),
        [composition](const std::filesystem::path& location) {
            return composition->registerDestination(location);
        });
}

}  // namespace

// Everything the root builds, declared (and so built) in the composition order; each member
// holds references only to members above it.
struct MirelApp::Services {
    Services(MirelMenuCommandBridge& bridge,
             const MirelProjectLibraryComposition::Components& library,
             MirelAccountComposition& account)
        : delegate(bridge),
          repository(library.activation.directory,
                     repository::FileProjectRepository::Collaborators{
                         nullptr, nullptr, nullptr, &shippedResources,
                         &installedResources->repositoryLocator()}),
          shippedCatalog(catalog::BundledCatalogLocation::deviceAssetsRoot()),
          servedCatalog(
              account.resourceAccess()
                  ? std::make_unique<downloads::ServedResourceCatalog>(account.resourceAccess())
                  : nullptr),
          servedOrShippedCatalog(servedCatalog ? std::make_unique<catalog::FallbackResourceCatalog>(
                                                     *servedCatalog, shippedCatalog)
                                               : nullptr),
          resourceCatalog(catalogSource(), catalogOptions()),
          controlCenter(makeControlCenter(library.activation.directory)),
          renderOutput(
              MirelRenderOutputComposition::workspace(repository, library.activation.libraryID)),
          renderDependencies(makeRenderDependencies(*renderOutput)),
          projectCatalog(library.activation.directory, library.thumbnailDirectory),
          templateCatalog(
              dashboard::BundledDashboardTemplateCatalog::shipped(installedResources.get())),
          resourceAccess(shippedCatalog),
          openProject(repository),
          refreshOpenProject(repository),
          audioSources(catalog::BundledCatalogLocation::resourcesRoot(),
                       catalog::UserBackgroundAudioLibraryDirectory::defaultDirectory()),
          resourceInstaller(
              [](const std::string& deviceID) {
                  try {
                      return catalog::BundledDeviceCatalogFastIndex::shared()
                          .validatedDescriptor(deviceID, {})
                          .has_value();
                  } catch (...) {
                      return false;
                  }
              },
              account.resourceAccess()),
          sessionFactory(
              workspace::WorkspaceSessionServices{repository, repository, repository, repository,
                                                  repository, refreshOpenProject, repository},
              workspace::WorkspaceDeviceServices{resourceCatalog, resourceCatalog, resourceCatalog,
                                                 resourceCatalog, deviceValidator, deviceValidator,
                                                 articulationValidator, repository,
                                                 &resourceInstaller, &devicePreviewImages,
                                                 [this] { return makeWorkspaceCatalogProvider(); }},
              &renderDependencies),
          appModel(AppSessionModel::Collaborators{openProject, registry, sessionFactory,
                                                  controlCenter ? &*controlRegistration : nullptr}),
          resourcePreviews(account.resourceService()
                               ? std::make_unique<ServedResourcePreviews>(account.resourceService())
                               : nullptr),
          thumbnailLoader(dashboard::DashboardThumbnailLoader::Configuration{
              templateCatalog->catalogDirectory(), library.thumbnailDirectory,
              support::cachesDirectory() / "Previews", resourcePreviews.get(),
              catalog::BundledCatalogLocation::resourcesRoot(),
              dashboard::DashboardThumbnailMemoryCache::kDefaultByteBudget}),
          listDevices(resourceCatalog),
          describeDevices(resourceCatalog),
          listCompositions(resourceCatalog, listDevices, describeDevices),
          describeCreation(resourceCatalog, resourceCatalog),
          deviceCatalog(dashboard::DashboardDeviceCatalogModel::Services{
              listDevices, describeDevices, listCompositions, describeCreation}),
          dashboardModel(dashboard::DashboardViewModelServices{
              dashboard::LoadDashboardContentUseCase(projectCatalog, *templateCatalog),
              scene::ImportMirelProjectCopyUseCase(repository, repository, resourceAccess, nullptr),
              scene::MoveProjectToTrashUseCase(repository, registry),
              dashboard::CreateProjectFromTemplateUseCase(*templateCatalog, repository, nullptr),
              dashboard::CreateProjectFromDeviceUseCase(
                  {resourceCatalog, resourceCatalog, &deviceValidator, repository, nullptr}),
              dashboard::CreateProjectFromSceneResourceUseCase(
                  {resourceCatalog, describeDevices, deviceValidator, repository, nullptr}),
              &deviceCatalog, &repository.layout()}),
          accountGate(account.accountModel(),
                      {account.isServiceConfigured(), account.resourceAccess()}) {
        sessionFactory.setAudioSources(audioSources.sources());
        // Downloaded devices take part in every device lookup of the process.
        catalog::BundledDeviceCatalogFastIndex::shared().setInstalledResources(installedResources);
    }

    // Each workspace's own catalog provider, over the same catalog as the dashboard's.
    std::unique_ptr<catalog::ServerResourceCatalogProvider> makeWorkspaceCatalogProvider() {
        return std::make_unique<catalog::ServerResourceCatalogProvider>(catalogSource(),
                                                                        catalogOptions());
    }

    // With a service, the catalog is what the service lists, fetched through the resource access
    // controller, or the shipped one while the service cannot list it; without one, the catalog
    // shipped inside the application.
    catalog::ResourceCatalogRefreshing& catalogSource() {
        if (servedOrShippedCatalog)
            return *servedOrShippedCatalog;
        return shippedCatalog;
    }
    catalog::ServerResourceCatalogProvider::Options catalogOptions() const {
        return {std::make_shared<catalog::BundledTemplateLocator>(
                    catalog::BundledCatalogLocation::resourcesRoot(), installedResources),
                // Served previews are not files of the application.
                servedCatalog ? std::nullopt
                              : std::optional<std::filesystem::path>(
                                    catalog::BundledCatalogLocation::deviceAssetsRoot()),
                {},
                // While the shipped catalog stands in for the service's, its previews are ours.
                catalog::BundledCatalogLocation::deviceAssetsRoot()};
    }

    MirelApplicationDelegate delegate;
    ShippedResources shippedResources;
    // The user's installed downloads, for the device catalog, the templates and the repository.
    std::shared_ptr<DownloadedResourceLocations> installedResources =
        std::make_shared<DownloadedResourceLocations>(support::applicationSupportDirectory());
    repository::FileProjectRepository repository;
    catalog::BundledResourceCatalogLoader shippedCatalog;
    // The service's catalog; none in a build without a service address.
    std::unique_ptr<downloads::ServedResourceCatalog> servedCatalog;
    std::unique_ptr<catalog::FallbackResourceCatalog> servedOrShippedCatalog;
    catalog::ServerResourceCatalogProvider resourceCatalog;
    // Scene devices are checked against the shipped catalog, their models with the canvas's loader.
    catalog::BundledSceneDeviceCatalogValidator deviceValidator{
        catalog::BundledDeviceCatalogFastIndex::shared(),
        canvas::BundledDeviceModelCheck::shared()};
    const scene::BundledSceneDeviceArticulationValidator articulationValidator{
        catalog::BundledDeviceCatalogFastIndex::shared()};
    OpenProjectRegistry registry;
    std::unique_ptr<workspace::MirelWorkspaceControlCenter> controlCenter;
    std::optional<WorkspaceControlCenterRegistration> controlRegistration =
        controlCenter
            ? std::optional<WorkspaceControlCenterRegistration>(std::in_place, *controlCenter)
            : std::nullopt;
    std::unique_ptr<MirelRenderOutputComposition> renderOutput;
    // What every workspace's export is built from: the render use cases above.
    workspace::WorkspaceRenderDependencies renderDependencies;
    dashboard::FileDashboardProjectCatalog projectCatalog;
    std::unique_ptr<dashboard::BundledDashboardTemplateCatalog> templateCatalog;
    ShippedResourceAccessCatalog resourceAccess;
    scene::OpenLibraryProjectUseCase openProject;
    scene::RefreshOpenProjectUseCase refreshOpenProject;
    // The shipped music and the user's audio folder, offered by every workspace's audio panel.
    MirelAudioSources audioSources;
    // Devices the workspaces add or swap in are downloaded first when the application lacks them.
    downloads::LocalFirstResourceInstaller resourceInstaller;
    WorkspaceSessionFactory sessionFactory;
    AppSessionModel appModel;
    // Downloadable resources' previews, from the web service; none in a build without one.
    std::unique_ptr<ServedResourcePreviews> resourcePreviews;
    dashboard::DashboardThumbnailLoader thumbnailLoader;
    // The device library's previews in every workspace, from the same loader and cache.
    WorkspaceDevicePreviewImages devicePreviewImages{thumbnailLoader};
    catalog::ListDeviceResourcesUseCase listDevices;
    catalog::DescribeDeviceResourcesUseCase describeDevices;
    catalog::ListDeviceSceneResourcesUseCase listCompositions;
    dashboard::DescribeDeviceProjectCreationUseCase describeCreation;
    dashboard::DashboardDeviceCatalogModel deviceCatalog;
    dashboard::DashboardViewModel dashboardModel;
    // The dashboard's account interface over the account model.
    DashboardAccountModelAdapter accountGate;
    std::unique_ptr<agent::AgentProviderModel> agents = makeAgentProviderModel();
    // The agent conversation of the active library (service, stores, resolver).
    std::optional<MirelConversationComponents> conversation;
    // The settings, built by the root right after the members above.
    std::unique_ptr<dashboard::DashboardPreferencesModel> preferences;
    std::unique_ptr<settings::DashboardLocalStorageModel> localStorage;
    std::unique_ptr<settings::DashboardProjectLibraryLocationModel> libraryLocation;
    std::unique_ptr<settings::DashboardSettingsModel> settingsModel;
    // Outlives the settings window, whose account section it serves.
    std::unique_ptr<SettingsAccountConnection> settingsAccount;
    std::unique_ptr<settings::SettingsWindowPresenter> settingsPresenter;
};

MirelApp::MirelApp(MirelMenuCommandBridge& bridge, QObject* parent)
    : MirelApp(bridge, MirelProjectLibraryComposition::make(), parent) {}

MirelApp::MirelApp(MirelMenuCommandBridge& bridge,
                   MirelProjectLibraryComposition::Components library, QObject* parent)
    : QObject(parent),
      bridge_(bridge),
      previewCacheInvalidator_(std::make_shared<std::function<void()>>()),
      library_(std::move(library)),
      account_(std::make_unique<MirelAccountComposition>(
          QCoreApplication::applicationVersion().toStdString())),
      filmRenders_(std::make_shared<FilmRenderGate>()) {
    // Media copies judged in an earlier run are not read again while nobody touched them.
    support::FileDigestCache::shared().keepIn(support::cachesDirectory() /
                                              support::FileDigestCache::kStoreFileName);
    services_ = std::make_unique<Services>(bridge_, library_, *account_);
    notifications_ = std::make_unique<MirelNotificationComposition>(
        account_->client(), QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                      QStringLiteral("Mirel"), QStringLiteral("Mirel"))
                                .fileName());
    account_->updates().setNotifications(notifications_->updateNotifications());
    account_->setSupportReplyNotifications(&notifications_->supportReplyNotifications());
    services_->sessionFactory.setExportNotifications(&notifications_->exportNotifications());
    notifications_->follow(account_->accountModel());
    notifications_->onClick([this](const MirelSystemNotificationDestination& destination) {
        bridge_.requestSystemNotificationDestination(destination);
    });
    // The bell's badge counts the inbox's unread messages.
    notifications::DashboardAppMessageModel& inbox = notifications_->inbox();
    services_->accountGate.setUnreadMessageCountSource([&inbox] { return inbox.unreadCount(); });
    connect(&inbox, &notifications::DashboardAppMessageModel::changed, &services_->accountGate,
            &DashboardAccountModelAdapter::unreadMessageCountChanged);
    services_->conversation = MirelConversationComposition::make(
        library_.activation.libraryID, library_.activation.directory,
        library_.conversationDirectory, services_->controlCenter.get());
    services_->sessionFactory.setConversationServices(conversation::WorkspaceConversationServices{
        services_->conversation->projectUseCases, services_->agents.get(),
        services_->conversation->artifactResolver, notifications_->conversationNotifications()});
    services_->delegate.setTerminationHandler([this] { terminate(); });
    // A turn the service still runs counts even where its panel lost track of it.
    services_->delegate.setAgentWorkingQuery([service = services_->conversation->service] {
        return conversation::WorkspaceConversationModel::isAnyTurnActive() ||
               (service && service->hasAnyActiveTurn());
    });
    // Quitting stops the exports that run; the prompt names their projects.
    services_->delegate.setRunningExportsQuery([this] {
        return openProjectNamesWhere([](workspace::WorkspaceSession& session) {
            auto* exporting = workspace::WorkspaceExportComposition::of(session);
            return exporting != nullptr && exporting->model().isRendering();
        });
    });
    // Label text a full disk refused is lost if the workspace closes before space is freed: the
    // prompt names its projects.
    services_->delegate.setUnsavedChangesQuery(
        [this] { return openProjectNamesWhere(showsLabelTextTheDiskRefused); });
    // So is a device move a full disk refused.
    services_->delegate.setUnsavedMovesQuery(
        [this] { return openProjectNamesWhere(showsDeviceMoveTheDiskRefused); });
    // An edit whose save waits for a write from outside is saved once that write is adopted; the
    // prompt names its projects while it waits.
    services_->delegate.setWaitingChangesQuery(
        [this] { return openProjectNamesWhere(waitsForAnOutsideWriteToSave); });
    // A window closed while the disk is still full cannot save the label text or the device
    // move it kept, nor one whose edit still waits for a write from outside that did not arrive:
    // the person is told what was lost. A quit said so of the label text and the move its prompt
    // named already; one the disk refused only as the quit closed the window, and the edit it only
    // said would be saved, are told then, and the quit waits for the alert.
    services_->sessionFactory.setUnsavedAtClose(
        [this](const std::string& name, WorkspaceUnsavedChange change) {
            const bool labels = change == WorkspaceUnsavedChange::labelTextTheDiskRefused;
            const bool move = change == WorkspaceUnsavedChange::deviceMoveTheDiskRefused;
            if (isTerminating_ && (labels || move) &&
                services_->delegate.quitPromptNamedAsLost(QString::fromStdString(name), move)) {
                return;
            }
            const char* titleKey = labels ? "app.close.unsavedLabelsTitle"
                                   : move ? "app.close.unsavedMoveTitle"
                                          : "app.close.unsavedEditTitle";
            const char* textKey = labels ? "app.close.unsavedLabels"
                                  : move ? "app.close.unsavedMove"
                                         : "app.close.unsavedEdit";
            const QString title = widgets::localized(titleKey);
            auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok,
                                          isTerminating_ ? nullptr : QApplication::activeWindow());
            alert->setObjectName(QStringLiteral("mirel.alert.unsavedAtClose"));
            alert->setInformativeText(
                widgets::localized(textKey, {{"name", QString::fromStdString(name)}}));
            prepareAlert(*alert, AlertKind::warning);
            alert->setAttribute(Qt::WA_DeleteOnClose);
            if (isTerminating_) {
                unsavedAlerts_.emplace_back(alert);
                connect(
                    alert, &QObject::destroyed, this, [this] { quitIfTerminated(); },
                    Qt::QueuedConnection);
            }
            openAlert(*alert);
        });
    settingsButton_ = std::make_unique<SettingsButtonPresenter>(*this);
    connectSettings();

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
    settings::SettingsSectionRegistry::shared().unregisterSection(notificationGroups_);
    for (const auto& [projectID, window] : workspaceWindows_) {
        delete window.data();
    }
    for (const auto& window : closingWindows_) {
        delete window.data();
    }
    delete dashboardWindow_.data();
    delete unfinishedDashboardWindow_.data();
    // A card's film frame still drawing on a worker reads the services: it sees the stop at its
    // next stage, and the services go only once it has ended.
    filmRenders_->closeAndWait();
    // An imported project's big copies still under way are finished, as a save in flight is:
    // the quit never leaves the new project without a recording it was made with. Their digests
    // are known before the store is written.
    repository::DeferredImportCopies::shared().waitUntilIdle();
    // The digests of small copies judged in this run, which wait for a larger one.
    support::FileDigestCache::shared().saveNow();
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

MirelNotificationComposition& MirelApp::notifications() {
    return *notifications_;
}

DashboardNotificationsPresenter* MirelApp::notificationsPresenter() const {
    return notificationsPresenter_;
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
agent::AgentProviderModel& MirelApp::agentProviderModel() {
    return *services_->agents;
}
dashboard::DashboardPreferencesModel& MirelApp::preferencesModel() {
    return *services_->preferences;
}
settings::DashboardSettingsModel& MirelApp::settingsModel() {
    return *services_->settingsModel;
}
settings::SettingsWindowPresenter& MirelApp::settingsPresenter() {
    return *services_->settingsPresenter;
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
    const support::PerformanceTraceSpan traced("app.launch");
    showDashboardWindow();
    // From now on a window stays on screen while the application runs (see eventFilter).
    qApp->installEventFilter(this);
    services_->delegate.applicationDidFinishLaunching();
    // The stored language and shortcuts take effect as soon as they are read.
    services_->preferences->loadIfNeeded();
    // The configured project folder could not be used: the settings open on the local files,
    // which say why and offer to choose the folder again.
    if (library_.activation.pendingFailure) {
        services_->settingsPresenter->present(settings::DashboardSettingsTab::localFiles);
    }
    if (library_.activation.readOnly) {
        // On the turn after the dashboard shows, so that the alert stands over it.
        QTimer::singleShot(0, this, [this] { presentReadOnlyLibraryAlert(); });
    }
    account_->start();
    // Whether the canvas can draw is asked once per process and starts the graphics driver (tens
    // of milliseconds on a software renderer): a worker asks now, so that the first workspace
    // window does not wait for it on the window thread. Loading the driver holds the process's
    // library lock, which every new thread waits for as it starts: the workers the dashboard's
    // pictures load on are started first, so those loads do not wait for the driver.
    support::reserveIdleWorkers(kWorkersReservedWhileTheDriverLoads);
    // Qt's painting threads too: a large fill starts them from the window thread.
    QThreadPool::globalInstance()->setMaxThreadCount(
        std::min(kQtPaintingThreads, QThreadPool::globalInstance()->maxThreadCount()));
    support::startQtPoolThreads();
    // The file dialogs look up files' types in the shared MIME database, which loads on its
    // first use (tens of milliseconds): a worker loads it now, not the first dialog's turn.
    support::runInBackground(
        this, [] { return QMimeDatabase().mimeTypeForName(QStringLiteral("image/png")).isValid(); },
        [](const support::Outcome<bool>&) {});
    renderingProbeRunning_ = true;
    std::function<bool()> probe = renderingProbe_;
    if (!probe) {
        probe = [] { return canvas::WorkspaceCanvasView::isRenderingAvailable(); };
    }
    support::runInBackground(
        this, [probe = std::move(probe)] { return probe(); },
        [this](const support::Outcome<bool>&) {
            renderingProbeRunning_ = false;
            for (auto& waiting : std::exchange(afterRenderingProbe_, {})) {
                waiting();
            }
        });
}

// ---- Settings ----

void MirelApp::connectSettings() {
    namespace composition = settings::MirelSettingsComposition;
    Services& services = *services_;
    // The language switch goes through the interface texts, so every view re-reads its texts.
    dashboard::MirelInterfaceLocalization::setSwitch(&showInterfaceLanguage);
    services.preferences = composition::preferencesModel();
    // Until preferences are first written the interface keeps the language the desktop asked for.
    if (!composition::installationPreferencesStored()) {
        services.preferences->setUnstoredLanguage(dashboard::MirelInterfaceLocalization::current());
    }

    // The clearing runs on a worker; the dashboard's images in memory are forgotten on the main
    // thread, and not at all once the application is gone.
    const std::weak_ptr<std::function<void()>> invalidator = previewCacheInvalidator_;
    services.localStorage = composition::localStorageModel(
        library_.activation.directory, support::cachesDirectory(), library_.thumbnailDirectory,
        [invalidator] {
            support::postToMainThread([invalidator] {
                if (const auto invalidate = invalidator.lock(); invalidate && *invalidate) {
                    (*invalidate)();
                }
            });
        });

    // A changed library takes effect after a relaunch, which quits through the delegate: the
    // user confirms while a workspace is open, and a refused quit keeps this run going.
    composition::RelaunchEnvironment relaunch;
    relaunch.launch = [this](const std::vector<std::string>& arguments) {
        return relaunchHelperLauncher_
                   ? relaunchHelperLauncher_(arguments)
                   : settings::ScriptApplicationRelauncher::startDetached(arguments);
    };
    relaunch.terminate = [this] { services_->delegate.requestQuit(); };
    services.libraryLocation = composition::projectLibraryLocationModel(
        library_.store, library_.activation.directory, library_.activation.pendingFailure,
        std::move(relaunch));

    services.settingsModel = std::make_unique<settings::DashboardSettingsModel>(
        *services.preferences, *services.localStorage, *services.libraryLocation);
    // The signed-in user's Notifications and Help groups; both leave the settings window for the
    // dashboard (closing refuses while account work runs, and then nothing opens).
    const auto leaveSettingsFor = [this](std::function<void()> open) {
        if (settings::SettingsWindow* window = services_->settingsPresenter->window();
            window && window->isVisible() && !window->isClosing() && !window->requestClose()) {
            return;  // running account work keeps settings open
        }
        bridge_.presentDashboard();
        open();
    };
    // The sign-in entry of the settings: the login sheet over the dashboard, which the settings
    // window would cover, so a guest leaves settings for it (for a signed-in user the account
    // presentation, which the dashboard answers with the profile settings).
    const auto openAccount = [this, leaveSettingsFor] {
        if (!services_->accountGate.model().isAuthenticated()) {
            leaveSettingsFor([this] { services_->accountGate.model().presentAccount(); });
            return;
        }
        bridge_.presentDashboard();
        services_->accountGate.model().presentAccount();
    };
    services.settingsAccount =
        std::make_unique<SettingsAccountConnection>(SettingsAccountConnection::Environment{
            account_->accountModel(), account_->settingsActions(), *services.settingsModel,
            openAccount,
            [this]() -> QWidget* {
                return services_ && services_->settingsPresenter
                           ? services_->settingsPresenter->window()
                           : nullptr;
            },
            [this] {
                if (settings::SettingsWindow* window = services_->settingsPresenter
                                                           ? services_->settingsPresenter->window()
                                                           : nullptr) {
                    window->requestClose();
                }
            }});
    notificationGroups_ = settings::SettingsSectionRegistry::shared().registerSection(
        [this, leaveSettingsFor](settings::DashboardSettingsModel& model) -> QWidget* {
            return makeSettingsNotificationGroups(
                model, notifications_->inbox(), notifications_->coordinator(),
                {[this, leaveSettingsFor] {
                     leaveSettingsFor([this] {
                         if (notificationsPresenter_ != nullptr) {
                             notificationsPresenter_->open();
                         }
                     });
                 },
                 [this, leaveSettingsFor] {
                     leaveSettingsFor([this] {
                         bridge_.postDashboardRequest(
                             QString::fromLatin1(MirelMenuCommandBridge::kOpenSupport));
                     });
                 }});
        },
        settings::SettingsSectionPlacement::notifications);
    settings::DashboardSettingsOverviewActions actions;
    actions.openAccount = openAccount;
    actions.crashReportsAllowed = [this] { return account_->crashReportUploadAllowed(); };
    actions.setCrashReportsAllowed = [this](bool allowed) {
        account_->setCrashReportUploadAllowed(allowed);
    };
    actions.version = QCoreApplication::applicationVersion();
    actions.termsURL = account::DashboardLegalLinks::terms().value_or(QUrl());
    actions.privacyURL = account::DashboardLegalLinks::privacy().value_or(QUrl());
    if (account_->updates().canCheckForUpdates()) {
        actions.checkForUpdates = [this] { bridge_.requestUpdateCheck(); };
        actions.canCheckForUpdates = [this] { return account_->canCheckForUpdates(); };
    }
    bridge_.setUpdateCheckAvailability([this] { return account_->canCheckForUpdates(); });
    connect(&bridge_, &MirelMenuCommandBridge::updateCheckRequested, this,
            [this] { checkForUpdatesInteractively(); });
    services.settingsPresenter =
        std::make_unique<settings::SettingsWindowPresenter>(*services.settingsModel, actions);
    // Settings open window-modal over the dashboard window while it shows; opened from a
    // workspace with the dashboard hidden, they are a free window.
    services.settingsPresenter->setOwner([this]() -> QWidget* {
        return dashboardWindow_ && dashboardWindow_->isVisible() ? dashboardWindow_.data()
                                                                 : nullptr;
    });

    // The settings and keyboard-shortcut commands of the menus.
    connect(&bridge_, &MirelMenuCommandBridge::dashboardRequested, this,
            [this](const QString& name, const QString& object) {
                if (name == QLatin1String(MirelMenuCommandBridge::kOpenSettings)) {
                    presentSettings(object.toStdString());
                }
            });
    // Every applied preference snapshot: the menus take the shortcuts, every text the language.
    auto& notifications = dashboard::InstallationPreferencesNotifications::shared();
    connect(&notifications,
            &dashboard::InstallationPreferencesNotifications::keyboardShortcutsDidChange, this,
            [this](const dashboard::InstallationKeyboardShortcuts& overrides) {
                if (overrides != services_->delegate.shortcutOverrides()) {
                    services_->delegate.setShortcutOverrides(overrides);
                }
            });
    connect(&notifications,
            &dashboard::InstallationPreferencesNotifications::interfaceLanguageDidChange, this,
            [](dashboard::InstallationLanguage language) { showInterfaceLanguage(language); });
}

void MirelApp::presentSettings(std::string_view tab) {
    using settings::DashboardSettingsTab;
    DashboardSettingsTab chosen =
        settings::dashboardSettingsTabFromString(tab).value_or(DashboardSettingsTab::preferences);
    if ((chosen == DashboardSettingsTab::preferences || chosen == DashboardSettingsTab::overview) &&
        services_->libraryLocation->startupRecoveryState()) {
        chosen = DashboardSettingsTab::localFiles;
    }
    services_->settingsPresenter->present(chosen);
}

void MirelApp::setPreviewCacheInvalidator(std::function<void()> invalidate) {
    *previewCacheInvalidator_ = std::move(invalidate);
}

MirelApp::FilmRender MirelApp::filmRender(std::string projectID) {
    return [gate = filmRenders_, projects = &services_->repository,
            frames = &services_->renderOutput->stillFrameRenderer(),
            projectID = std::move(projectID)](std::stop_token stop) {
        if (!gate->enter()) {
            throw support::OperationCancelled();
        }
        struct Leave {
            FilmRenderGate& gate;
            ~Leave() {
                if (gate.probe.ended) {
                    gate.probe.ended();
                }
                gate.leave();
            }
        } leave{*gate};
        // Stopped by the writer (its window closing, playback starting) or by the quit.
        std::stop_source either;
        const std::stop_callback byWriter(stop, [&either] { either.request_stop(); });
        const std::stop_callback byQuit(gate->stop.get_token(),
                                        [&either] { either.request_stop(); });
        if (gate->probe.started) {
            gate->probe.started(either.get_token());
        }
        return renderProjectFilmFrame(*projects, *frames, projectID,
                                      WorkspaceProjectThumbnailWriter::kMaximumPixelSize,
                                      either.get_token());
    };
}

void MirelApp::setFilmRenderProbeForTesting(FilmRenderProbe probe) {
    filmRenders_->probe = std::move(probe);
}

void MirelApp::setRenderingProbeForTesting(std::function<bool()> probe) {
    renderingProbe_ = std::move(probe);
}

void MirelApp::setRelaunchHelperLauncherForTesting(
    std::function<bool(const std::vector<std::string>&)> launch) {
    relaunchHelperLauncher_ = std::move(launch);
}

void MirelApp::presentReadOnlyLibraryAlert() {
    if (!dashboardWindow_ || isTerminating_) {
        return;
    }
    auto* alert = new QMessageBox(dashboardWindow_);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("app.library-read-only"));
    alert->setWindowModality(Qt::WindowModal);
    const QString title = widgets::localized("app.library.readOnlyTitle");
    alert->setWindowTitle(title);
    alert->setText(title);
    // A folder that can be written but whose lock folder is taken says what stands in the way;
    // each opening of a project tries its lock again, so no restart is needed.
    const std::filesystem::path& directory = library_.activation.directory;
    alert->setInformativeText(
        library_.activation.lockFolderUnusable
            ? widgets::localized(
                  "app.library.lockFolderUnusable",
                  {{"path", QString::fromStdString(repository::ProjectLibraryLayout(directory)
                                                       .projectLocksDirectory()
                                                       .string())}})
            : widgets::localized("app.library.readOnly",
                                 {{"path", QString::fromStdString(directory.string())}}));
    alert->addButton(QMessageBox::Ok);
    prepareAlert(*alert, AlertKind::information);
    support::log(support::LogLevel::warning, "app",
                 "the project library " + library_.activation.directory.string() +
                     " cannot be written; its projects open for viewing only");
    openAlert(*alert);
}

void MirelApp::checkForUpdatesInteractively() {
    account_->checkForUpdatesInteractively([](const diagnostics::UpdateCheckResult& result) {
        using Status = diagnostics::UpdateCheckResult::Status;
        const QString version = QCoreApplication::applicationVersion();
        auto* box = new QMessageBox(QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        switch (result.status) {
            case Status::available:
                box->setIcon(QMessageBox::Information);
                box->setText(widgets::localized(
                    "app.updates.available",
                    {{"version", QString::fromStdString(result.update->displayVersion)}}));
                box->setInformativeText(widgets::localized("app.updates.availableDetail"));
                break;
            case Status::upToDate:
                box->setIcon(QMessageBox::Information);
                box->setText(widgets::localized("app.updates.upToDate"));
                box->setInformativeText(
                    widgets::localized("app.updates.upToDateDetail", {{"version", version}}));
                break;
            case Status::failed:
                box->setIcon(QMessageBox::Warning);
                box->setText(widgets::localized("app.updates.failed"));
                box->setInformativeText(widgets::localized("app.updates.failedDetail"));
                break;
        }
        box->setObjectName(QStringLiteral("app.update-check-result"));
        box->open();
    });
}

void MirelApp::prepareLaunch(std::function<void()> ready) {
    if (isTerminating_ || dashboardWindow_) {
        QTimer::singleShot(0, this, std::move(ready));
        return;
    }
    {
        const support::PerformanceTraceSpan traced("app.dashboard.root");
        makeDashboardRootView();
    }
    // Its presenters and menu bar take the next turn, and styling the window's widgets one of
    // its own as well, before the one that shows the window (and only lays it out then). A show
    // asked for in between finishes the window at once.
    QTimer::singleShot(0, this, [this, ready = std::move(ready)]() mutable {
        if (!dashboardWindow_ && !isTerminating_) {
            const support::PerformanceTraceSpan traced("app.dashboard.window");
            makeDashboardWindow();
        }
        QTimer::singleShot(0, this, [this, ready = std::move(ready)]() mutable {
            if (dashboardWindow_) {
                const support::PerformanceTraceSpan traced("app.dashboard.polish");
                dashboardWindow_->ensurePolished();
            }
            // Its window system window and layout on a turn of their own, then its drawing
            // buffer on another: the show then only maps it, and its first paint writes to
            // memory the window system has already handed out.
            QTimer::singleShot(0, this, [this, ready = std::move(ready)]() mutable {
                if (dashboardWindow_ && !dashboardWindow_->isVisible()) {
                    const support::PerformanceTraceSpan traced("app.dashboard.native");
                    dashboardWindow_->winId();
                    if (QLayout* layout = dashboardWindow_->layout()) {
                        layout->activate();
                    }
                }
                QTimer::singleShot(0, this, [this, ready = std::move(ready)]() mutable {
                    if (dashboardWindow_) {
                        const support::PerformanceTraceSpan traced("app.dashboard.buffer");
                        prepareWindowBuffer(*dashboardWindow_);
                    }
                    QTimer::singleShot(0, this, std::move(ready));
                });
            });
        });
    });
}

std::vector<QString> MirelApp::openProjectNamesWhere(
    const std::function<bool(workspace::WorkspaceSession&)>& holds) const {
    std::vector<QString> names;
    for (const auto& [projectID, window] : workspaceWindows_) {
        workspace::WorkspaceSession* session = window ? window->session() : nullptr;
        if (session != nullptr && holds(*session))
            names.push_back(QString::fromStdString(session->summary().name));
    }
    return names;
}

void MirelApp::showDashboardWindow() {
    if (isTerminating_) {
        return;
    }
    if (!dashboardWindow_) {
        makeDashboardWindow();
    }
    dashboardWindow_->show();
    services_->appModel.attachDashboardWindow(dashboardWindow_);
    services_->appModel.showDashboardWindow();
}

void MirelApp::makeDashboardRootView() {
    if (dashboardWindow_ || unfinishedDashboardWindow_) {
        return;
    }
    {
        auto* window = new DashboardWindow(DashboardWindow::Callbacks{
            [this] { dashboardShown(); }, [this] { dashboardRequestedClose(); },
            [] { return MirelApplicationDelegate::isTerminating(); }});
        rootView_ = new MirelRootView(
            MirelRootView::Environment{
                services_->appModel, services_->dashboardModel, services_->accountGate,
                [this](const WorkspaceWindowID& windowID) { openWorkspaceWindow(windowID); },
                &services_->thumbnailLoader, settingsButton_.get(),
                [this] {
                    if (notificationsPresenter_ != nullptr) {
                        notificationsPresenter_->open();
                    }
                }},
            window);
        unfinishedDashboardWindow_ = window;
    }
}

void MirelApp::makeDashboardWindow() {
    if (dashboardWindow_) {
        return;
    }
    makeDashboardRootView();
    {
        DashboardWindow* window = unfinishedDashboardWindow_;
        unfinishedDashboardWindow_ = nullptr;
        // The bell's popover and the notification primer over the dashboard.
        notificationsPresenter_ = new DashboardNotificationsPresenter(
            *rootView_, notifications_->inbox(), services_->accountGate,
            [this] {
                const dashboard::DashboardViewModel& model = services_->dashboardModel;
                const dashboard::DashboardView& view = rootView_->dashboardView();
                const QWidget* settings = services_->settingsPresenter->window();
                const auto shown = [](const QWidget* widget) {
                    return widget != nullptr && widget->isVisible();
                };
                return model.pendingDeletion().has_value() ||
                       model.projectActionState().kind ==
                           dashboard::DashboardViewModel::ProjectActionState::Kind::failed ||
                       shown(view.deletionAlert()) || shown(view.installationFailureAlert()) ||
                       shown(settings);
            },
            rootView_);
        for (const auto signal : {&dashboard::DashboardViewModel::pendingDeletionChanged,
                                  &dashboard::DashboardViewModel::projectActionStateChanged}) {
            connect(&services_->dashboardModel, signal, notificationsPresenter_,
                    &DashboardNotificationsPresenter::updatePrimer, Qt::QueuedConnection);
        }
        // Menu commands and notification clicks that the dashboard acts on.
        connect(&bridge_, &MirelMenuCommandBridge::dashboardRequested, rootView_,
                [this](const QString& name, const QString& object) {
                    if (name == QLatin1String(MirelMenuCommandBridge::kOpenAppMessage)) {
                        notificationsPresenter_->openAppMessage(object.toStdString());
                        return;
                    }
                    if (name == QLatin1String(MirelMenuCommandBridge::kOpenSupport)) {
                        if (supportPresenter_ != nullptr) {
                            supportPresenter_->present();
                        }
                        return;
                    }
                    rootView_->dashboardView().handleDashboardRequest(name, object);
                });
        // The support page, over the whole dashboard: the sidebar goes under it too.
        if (supportchat::DashboardSupportModel* support = account_->supportModel()) {
            supportPresenter_ = new DashboardSupportPagePresenter(
                DashboardSupportPagePresenter::Environment{
                    *support,
                    [this]() -> std::optional<std::string> {
                        const account::AccountSessionState& session =
                            account_->accountModel().session();
                        return session.user ? std::optional(session.user->id) : std::nullopt;
                    },
                    [this] { services_->accountGate.model().presentAccount(); },
                    [this] { return services_->accountGate.allowsProjectActions(); }},
                rootView_->dashboardView());
            connect(&rootView_->dashboardView(), &dashboard::DashboardView::pageRouteDismissed,
                    supportPresenter_, &DashboardSupportPagePresenter::dismiss);
            connect(&services_->accountGate, &DashboardAccountGate::authenticationChanged,
                    supportPresenter_, [this] { supportPresenter_->accountChanged(); });
            // The sidebar's "Contact Mirel" opens the page and shows its unread replies.
            dashboard::DashboardSidebar& sidebar = rootView_->dashboardView().sidebar();
            connect(&sidebar, &dashboard::DashboardSidebar::feedbackRequested, supportPresenter_,
                    [this] {
                        bridge_.postDashboardRequest(
                            QString::fromLatin1(MirelMenuCommandBridge::kOpenSupport));
                    });
            const auto showUnread = [&sidebar, support] {
                sidebar.setSupportUnreadCount(static_cast<int>(support->unreadCount()));
            };
            connect(support, &supportchat::DashboardSupportModel::changed, &sidebar, showUnread);
            showUnread();
        }
        window->setCentralWidget(rootView_);
        // The account's sign-in sheet over the dashboard while the account model asks for it.
        new DashboardAccountSheetPresenter(services_->accountGate, *rootView_);
        window->setWindowTitle(widgets::localized("dashboard.title"));
        dashboardWindow_ = window;
        applyDashboardAppearance();
        services_->delegate.installMenuBar(*window);
        connect(&widgets::DesktopPreferences::shared(), &widgets::DesktopPreferences::changed,
                window, [this] {
                    applyDashboardAppearance();
                    services_->delegate.installMenus();
                });
        connect(services_->preferences.get(), &dashboard::DashboardPreferencesModel::changed,
                window, [this] { applyDashboardAppearance(); });
    }
}

void MirelApp::applyDashboardAppearance() {
    // "system" follows the desktop's light or dark look; a stored light or dark choice both show
    // the dashboard light, its only explicit scheme.
    const bool followsDesktop =
        services_->preferences->committed().appearance == dashboard::InstallationAppearance::system;
    const widgets::Appearance appearance = followsDesktop
                                               ? widgets::DesktopPreferences::shared().appearance()
                                               : widgets::Appearance::light;
    if (dashboardWindow_ == nullptr || rootView_ == nullptr)
        return;
    widgets::applyWindowAppearance(*dashboardWindow_, appearance);
    rootView_->setAppearance(appearance);
}

void MirelApp::dashboardShown() {
    // The stored sign-in is read once, when the dashboard first shows.
    if (account_->isServiceConfigured()) {
        account_->accountModel().loadIfNeeded();
    }
    // Each time the dashboard shows, the bridge is bound to the models and hands over what it
    // queued before they existed.
    services_->appModel.attachDashboardWindow(dashboardWindow_);
    bridge_.bind(&services_->appModel, &services_->dashboardModel, &services_->accountGate);
    bridge_.deliverPendingProjectPackageURLs();
    bridge_.deliverPendingSystemNotificationDestinations();
    // The agent provider check and the plugin setup start once, unless they already ran.
    services_->agents->loadIfNeeded();
}

bool MirelApp::eventFilter(QObject* watched, QEvent* event) {
    // A main window or dialog that hides may have been the last one shown: once that step is
    // done, the dashboard comes back if nothing else is on screen.
    if (event->type() == QEvent::Hide && watched->isWidgetType() && !windowCheckQueued_) {
        const auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() &&
            (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog)) {
            windowCheckQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                windowCheckQueued_ = false;
                keepAWindowShown();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void MirelApp::keepAWindowShown() {
    if (isTerminating_ || MirelApplicationDelegate::isTerminating() ||
        services_->appModel.isOpeningWorkspace()) {
        return;
    }
    // A workspace window that exists shows on a later turn of its opening, or is closing, which
    // brings the dashboard back itself.
    for (const auto& [projectID, window] : workspaceWindows_) {
        if (window) {
            return;
        }
    }
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog)) {
            return;  // a minimized window counts: the task bar brings it back
        }
    }
    showDashboardWindow();
}

void MirelApp::dashboardRequestedClose() {
    AppSessionModel& app = services_->appModel;
    // Only a dashboard on screen closes: a request for a hidden or minimized one (a key meant for
    // another window) changes nothing.
    if (!dashboardWindow_ || !dashboardWindow_->isVisible() || dashboardWindow_->isMinimized()) {
        return;
    }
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
        // A window still opening makes its canvas in its own last step, after the probe.
        if (!renderingProbeRunning_) {
            makePendingCanvasArea(*existing);
        }
        if (existing->isMinimized()) {
            existing->showNormal();
        }
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    if (!workspacePlacement_) {
        workspacePlacement_ =
            std::make_unique<WorkspaceWindowPlacementStore>(windowSettings().fileName());
    }
    auto* window = new WorkspaceWindowRoot(
        windowID, WorkspaceWindowRoot::Environment{
                      services_->appModel, services_->dashboardModel,
                      [] { return MirelApplicationDelegate::isTerminating(); },
                      [this] { showDashboardWindow(); },
                      [this](workspace::WorkspaceView& view, workspace::WorkspaceSession& session) {
                          prepareWorkspaceView(view, session);
                      },
                      workspacePlacement_.get(), true,
                      [this](workspace::WorkspaceView& view, workspace::WorkspaceSession& session) {
                          attachWorkspacePanels(view, session);
                      },
                      [](workspace::WorkspaceView& view, workspace::WorkspaceSession& session) {
                          if (auto* conversation =
                                  conversation::WorkspaceConversationComposition::of(session)) {
                              conversation->prepare(view);
                          }
                      }});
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
        pendingCanvasAreas_.erase(window);
        // A new open of the project gets a new window, not the one going away.
        const auto entry = workspaceWindows_.find(window->windowID()->projectID);
        if (entry != workspaceWindows_.end() && entry->second == window) {
            workspaceWindows_.erase(entry);
        }
        closingWindows_.emplace_back(window);
    });
    connect(window, &WorkspaceWindowRoot::closeHandled, this,
            [this, window] { workspaceWindowClosed(window); });
    // The window is put together over turns of the event loop: its view in parts (made, each
    // editor attached, the canvas prepared, the conversation panel's transcript, the rest of that
    // panel, placed), its inspector page,
    // its native window and layout, the sizes of its inspector page, that page's heights and the
    // window's drawing buffer, its canvas area, its widgets' accessible descriptions, their first
    // resize, its menu bar's and toolbar's first drawing, then its show and first frame; each is
    // long enough that one turn doing two of them stalls the window thread. A window closed (or the
    // application ended) before then is not shown; closing it still ends its session.
    const auto isStillOpening = [this, window] {
        return !isTerminating_ && workspaceWindow(window->windowID()->projectID) == window;
    };
    std::vector<std::function<void()>> steps;
    for (std::size_t part = window->viewPartsLeft(); part > 0; --part) {
        steps.emplace_back([window] { window->buildNextViewPart(); });
    }
    // The inspector page, in parts when it is built in parts (the camera's: its transform, its
    // animation adjustment, its lens effects), the last finishing what is left.
    constexpr std::size_t kInspectorParts = 3;
    for (std::size_t part = 0; part < kInspectorParts; ++part) {
        steps.emplace_back([window, last = part + 1 == kInspectorParts] {
            const support::PerformanceTraceSpan traced("workspace.open.inspector");
            window->finishViewBuild();
            if (workspace::WorkspaceView* view = window->workspaceView()) {
                workspace::WorkspaceInspectorHost& inspector = view->editorStage().inspectorHost();
                if (last) {
                    inspector.finishContentParts();
                } else {
                    inspector.buildNextContentPart();
                }
            }
        });
    }
    steps.emplace_back([window] {
        const support::PerformanceTraceSpan traced("workspace.open.layout");
        // The window system's window is made before the show, which then only maps it, and the
        // layout takes the window's size while nothing is drawn yet.
        window->winId();
        if (QLayout* layout = window->layout()) {
            layout->activate();
        }
    });
    constexpr std::size_t kSizeParts = 6;
    for (std::size_t part = 0; part < kSizeParts; ++part) {
        steps.emplace_back([window, part] {
            const support::PerformanceTraceSpan traced("workspace.open.sizes");
            if (workspace::WorkspaceView* view = window->workspaceView()) {
                view->editorStage().inspectorHost().measureContentSizes(part, kSizeParts);
            }
        });
    }
    steps.emplace_back([window] {
        const support::PerformanceTraceSpan traced("workspace.open.heights");
        if (workspace::WorkspaceView* view = window->workspaceView()) {
            view->editorStage().inspectorHost().measureContentHeights();
        }
        prepareWindowBuffer(*window);
    });
    steps.emplace_back([this, window] {
        const support::PerformanceTraceSpan traced("workspace.open.canvas");
        // The canvas area on the turn before the show: its loads start, and its first frames
        // follow the window's show.
        makePendingCanvasArea(*window);
    });
    const std::size_t canvasStep = steps.size() - 1;
    steps.emplace_back([window] {
        const support::PerformanceTraceSpan traced("workspace.open.accessible");
        // The show announces each widget it shows to assistive technology, and the accessible
        // description of each is made on first use: made now, the show only finds them.
        if (!window->isVisible()) {
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                if (widget->isVisibleTo(window)) {
                    QAccessible::queryAccessibleInterface(widget);
                }
            }
        }
    });
    steps.emplace_back([window] {
        const support::PerformanceTraceSpan traced("workspace.open.resize");
        // A widget's first show sends each one its pending move and resize events, and those
        // lay out every inspector text; a render of the hidden window over a pixel outside it
        // sends them all (and activates every layout) now, so the show only maps and announces.
        if (!window->isVisible() && !window->size().isEmpty()) {
            QPixmap scratch(QSize(1, 1));
            scratch.setDevicePixelRatio(window->devicePixelRatioF());
            window->render(&scratch, QPoint(), QRegion(-1, -1, 1, 1));
        }
    });
    steps.emplace_back([window] {
        const support::PerformanceTraceSpan traced("workspace.open.chrome");
        // The window's first paint draws its menu bar and toolbar (the overlay hides the rest):
        // drawn once now into a scratch picture, their icons and glyphs are cached by then.
        if (window->isVisible()) {
            return;
        }
        std::vector<QWidget*> chrome{window->menuWidget()};
        if (workspace::WorkspaceView* view = window->workspaceView()) {
            chrome.push_back(&view->toolbar());
        }
        for (QWidget* widget : chrome) {
            if (widget != nullptr && !widget->isHidden() && !widget->size().isEmpty()) {
                QPixmap scratch(widget->size() * widget->devicePixelRatioF());
                scratch.setDevicePixelRatio(widget->devicePixelRatioF());
                widget->render(&scratch);
            }
        }
    });
    steps.emplace_back([this, window] {
        const support::PerformanceTraceSpan traced("workspace.open.show");
        // One asked for since (a view rebuilt meanwhile) is made now.
        makePendingCanvasArea(*window);
        // The window opens with its canvas focused, so that Space plays: a window without a
        // focused widget gives the focus to its first control, a toolbar button that would take
        // Space itself.
        if (workspace::WorkspaceView* view = window->workspaceView()) {
            if (QWidget* canvas = view->editorStage().canvas()) {
                auto* canvasView = canvas->findChild<canvas::WorkspaceCanvasView*>();
                (canvasView != nullptr ? static_cast<QWidget*>(canvasView) : canvas)
                    ->setFocus(Qt::OtherFocusReason);
            }
        }
        window->show();
        window->raise();
        window->activateWindow();
        Q_EMIT workspaceWindowOpened(window);
    });
    runOpeningSteps(window, std::move(isStillOpening), std::move(steps), 0, canvasStep);
}

void MirelApp::runOpeningSteps(QWidget* window, std::function<bool()> isStillOpening,
                               std::vector<std::function<void()>> steps, std::size_t next,
                               std::size_t canvasStep) {
    if (next >= steps.size()) {
        return;
    }
    QTimer::singleShot(0, window,
                       [this, window, isStillOpening = std::move(isStillOpening),
                        steps = std::move(steps), next, canvasStep]() mutable {
                           if (!isStillOpening()) {
                               return;
                           }
                           if (next == canvasStep && renderingProbeRunning_) {
                               afterRenderingProbe_.push_back(
                                   [this, window = QPointer<QWidget>(window),
                                    isStillOpening = std::move(isStillOpening),
                                    steps = std::move(steps), next, canvasStep]() mutable {
                                       if (window) {
                                           runOpeningSteps(window, std::move(isStillOpening),
                                                           std::move(steps), next, canvasStep);
                                       }
                                   });
                               return;
                           }
                           steps[next]();
                           runOpeningSteps(window, std::move(isStillOpening), std::move(steps),
                                           next + 1, canvasStep);
                       });
}

void MirelApp::makePendingCanvasArea(const QWidget& window) {
    const auto pending = pendingCanvasAreas_.find(&window);
    if (pending == pendingCanvasAreas_.end()) {
        return;
    }
    const std::function<void()> make = std::move(pending->second);
    pendingCanvasAreas_.erase(pending);
    make();
}

void MirelApp::prepareWorkspaceView(workspace::WorkspaceView& view,
                                    workspace::WorkspaceSession& session) {
    // The live canvas over the session's document; the view owns it.
    auto* canvas =
        new canvas::WorkspaceCanvasSession(session,
                                           {catalog::BundledCatalogLocation::resourcesRoot(),
                                            &WorkspaceInitialAudioWaveformLink::cacheProvider()},
                                           &view);
    // Preview mode shows the film: the canvas draws no gizmo or selection ring meanwhile.
    workspace::WorkspaceEditorPresentationModel* presentation = &view.editorPresentation();
    const auto showGizmoOutsidePreview = [canvas, presentation] {
        canvas->setShowsEditingGizmo(!presentation->state().isPreviewMode());
    };
    connect(presentation, &workspace::WorkspaceEditorPresentationModel::stateChanged, canvas,
            showGizmoOutsidePreview);
    showGizmoOutsidePreview();
    // The device model takes over the canvas's selection, saves and dropped media, and reads
    // the canvas's model loading states.
    if (auto* devices = workspace::WorkspaceDeviceComposition::of(session)) {
        auto* bridge = new WorkspaceDeviceCanvasBridge(*devices, *canvas);
        canvas->setDeviceEditing(bridge);
        devices->setRenderStatus(bridge, bridge);
    }
    // The timeline plays and scrubs on the canvas, the camera takes the canvas's drags and focus
    // clicks, and the editors' unsaved camera, background and environment show on it.
    auto* camera = workspace::WorkspaceCameraComposition::of(session);
    if (camera != nullptr) {
        new WorkspaceCanvasCameraBridge(*canvas, *camera);
    }
    // The labels position editor belongs to the timeline; without a timeline the canvas places
    // the labels at the presented time.
    auto* labels = session.findChild<timeline::WorkspaceTimelineLabelsPositionEditor*>(
        QString(), Qt::FindDirectChildrenOnly);
    new WorkspaceCanvasLivePreview(*canvas, session, camera,
                                   workspace::WorkspaceBackgroundComposition::of(session), labels);
    // The canvas area (its view, its scene and its first device loads) is built on a later turn
    // of the event loop than the rest of the window, so that no single turn of the window
    // thread does both: the turn that shows a window being opened, or the next one.
    QPointer<workspace::WorkspaceView> stagedView(&view);
    QPointer<canvas::WorkspaceCanvasSession> stagedCanvas(canvas);
    // Who follows the canvas's frames once its view exists (set below).
    auto canvasViewMade = std::make_shared<std::function<void(canvas::WorkspaceCanvasView&)>>();
    auto makeCanvasArea = [stagedView, stagedCanvas, canvasViewMade] {
        if (stagedView && stagedCanvas) {
            const support::PerformanceTraceSpan traced("canvas.area.make");
            stagedView->editorStage().setCanvas(stagedCanvas->makeCanvasArea());
            if (*canvasViewMade && stagedCanvas->view() != nullptr) {
                (*canvasViewMade)(*stagedCanvas->view());
            }
        }
    };
    if (view.window()->isVisible()) {
        QTimer::singleShot(0, canvas, std::move(makeCanvasArea));
    } else {
        pendingCanvasAreas_[view.window()] = std::move(makeCanvasArea);
    }
    // The dashboard's picture of the project follows its edits.
    if (!library_.thumbnailDirectory.empty()) {
        QPointer<canvas::WorkspaceCanvasSession> canvasSession(canvas);
        const auto shownView = [canvasSession]() -> canvas::WorkspaceCanvasView* {
            canvas::WorkspaceCanvasView* canvasView =
                canvasSession ? canvasSession->view() : nullptr;
            return canvasView != nullptr && canvasView->isVisible() ? canvasView : nullptr;
        };
        auto* thumbnails = new WorkspaceProjectThumbnailWriter(
            session.projectID(), library_.thumbnailDirectory, session.documentStore(),
            {[shownView] {
                 // The picture as the user sees it, without the panning guides: what the card
                 // shows when the film frame cannot be drawn.
                 canvas::WorkspaceCanvasView* canvasView = shownView();
                 return canvasView != nullptr ? canvasView->grabPicture(false) : QImage();
             },
             [shownView] {
                 // Models, screens, labels and backgrounds loaded, and the frame showing them
                 // drawn.
                 canvas::WorkspaceCanvasView* canvasView = shownView();
                 return canvasView != nullptr && canvasView->framesDrawn() > 0 &&
                        !canvasView->hasFrameComing() && canvasView->renderFailure().isEmpty() &&
                        canvasView->coordinator().isInitialSceneSettled();
             },
             // The card shows the film, not the editor: its first frame as the export draws it,
             // without the gizmo or the selection, whatever time the playhead shows.
             filmRender(session.projectID())},
            &view);
        // Asked after the frame's own follow-up is scheduled, so a frame already on its way
        // counts as coming.
        // The canvas's view is made on a later turn (above), so the opened project is drawn
        // once its first settled frame shows.
        QPointer<WorkspaceProjectThumbnailWriter> writer(thumbnails);
        const auto followFrames = [writer](canvas::WorkspaceCanvasView& canvasView) {
            if (writer) {
                connect(&canvasView, &canvas::WorkspaceCanvasView::frameDrawn, writer,
                        &WorkspaceProjectThumbnailWriter::frameDidChange, Qt::QueuedConnection);
            }
        };
        if (canvas::WorkspaceCanvasView* canvasView = canvas->view()) {
            followFrames(*canvasView);
        } else {
            *canvasViewMade = followFrames;
        }
        // A revision's picture drawn again (the project as it opened) replaces the one held in
        // memory: dashboard cards made afterwards read the new file.
        connect(thumbnails, &WorkspaceProjectThumbnailWriter::thumbnailWritten, this,
                [this] { services_->thumbnailLoader.invalidatePreviewImages(); });
        // The card's picture is not drawn while the project plays.
        if (auto* timeline = timeline::WorkspaceTimelineComposition::of(session)) {
            QPointer<timeline::WorkspaceTimelineModel> model(&timeline->model());
            connect(model.data(), &timeline::WorkspaceTimelineModel::changed, thumbnails,
                    [thumbnails, model] {
                        if (model) {
                            thumbnails->setPlaying(model->isPlaying());
                        }
                    });
            thumbnails->setPlaying(model->isPlaying());
        }
    }
    // The overlay waits for the first background-audio waveform, which the timeline then takes.
    if (auto* initialWaveform = WorkspaceInitialAudioWaveformLink::of(session)) {
        initialWaveform->attach(canvas->initialResourceLoadStatus());
    }
    canvas->presentInitialResourceLoading(view.editorStage());
    if (auto* timeline = timeline::WorkspaceTimelineComposition::of(session)) {
        new WorkspaceCanvasPlaybackBridge(*canvas, *timeline);
    }
    view.setOnOpenAgents(agentsOpener(view));
    // The toolbar label style is one choice for every workspace window, kept across runs.
    const QSettings settings = windowSettings();
    view.setToolbarLabelStyle(workspace::loadWorkspaceToolbarLabelStyle(settings));
    connect(&view, &workspace::WorkspaceView::toolbarLabelStyleChosen, this,
            [this](workspace::WorkspaceToolbarLabelStyle style) {
                QSettings stored = windowSettings();
                workspace::saveWorkspaceToolbarLabelStyle(stored, style);
                // Every window's view, placed or still being put together (which read the
                // style before this choice).
                for (WorkspaceWindowRoot* window : workspaceWindows()) {
                    for (auto* other : window->findChildren<workspace::WorkspaceView*>(
                             Qt::FindDirectChildrenOnly)) {
                        other->setToolbarLabelStyle(style);
                    }
                }
            });
}

std::function<void()> MirelApp::agentsOpener(workspace::WorkspaceView& view) {
    // The toolbar's agents control opens the agents sheet over the window, selected while shown.
    QPointer<workspace::WorkspaceView> viewPointer(&view);
    return [this, viewPointer] {
        if (!viewPointer) {
            return;
        }
        auto* sheet = new agent::AgentsSheet(*services_->agents, viewPointer->window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        viewPointer->setAgentsPresented(true);
        connect(sheet, &QDialog::finished, viewPointer, [viewPointer] {
            if (viewPointer) {
                viewPointer->setAgentsPresented(false);
            }
        });
        sheet->open();
    };
}

void MirelApp::attachWorkspacePanels(workspace::WorkspaceView& view,
                                     workspace::WorkspaceSession& session) {
    if (auto* conversation = conversation::WorkspaceConversationComposition::of(session)) {
        conversation->attach(view, agentsOpener(view));
    }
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
    if (QWidget* settingsWindow = services_->settingsPresenter->window()) {
        settingsWindow->hide();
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
    std::erase_if(unsavedAlerts_, [](const auto& alert) { return !alert; });
    // An alert saying what the close of the quit could not save is read before the end.
    if (!workspaceWindows().empty() || !closingWindows_.empty() || !unsavedAlerts_.empty()) {
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Not quit: a quit asks every window to close first and is dropped when one refuses
        // (the hidden dashboard, or a question that the termination interrupted, still running
        // its own event loop). Everything that must be saved was closed above: every running
        // event loop ends now.
        if (QThread::currentThread()->loopLevel() > 0) {
            QCoreApplication::exit(0);
        }
    });
}

}  // namespace mirel::app
