#include "Dashboard/DashboardViewTestGraph.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/FallbackResourceCatalog.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalog.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/ProjectUsageChecking.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/PostedEventsAtExit.h"

namespace mirel::dashboard::testing {

namespace fs = std::filesystem;

// Safe to call repeatedly: an application that already exists, whoever made it, is kept as it is.
// The graph's constructor calls this first, because widgets need a QApplication before they can be
// built.
void ensureDashboardTestApplication() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Qt reads the platform name while the application is constructed, so it has to be set before
    // that. A value already given wins, while a variable set to empty text counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "DashboardTests";
    static char* argv[] = {name, nullptr};
    static auto* application = new QApplication(argc, argv);  // lives for the process
    mirel::testing::deliverPostedEventsAfterTheLastTest();
    (void)application;
}

// The condition is tested before the clock, so one that already holds returns true without running
// a single event. It runs on the calling thread between event loop turns, and can therefore read
// widgets and models directly. The timeout is only looked at between turns, so a slow handler can
// make the wait overrun it.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        // Handles pending events for up to about 20 ms, then waits 5 ms more so that the loop does
        // not spin at full speed while worker threads make progress.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// Named rather than anonymous: the stand-ins are members of DashboardViewTestGraph::Services,
// which has external linkage.
namespace viewgraph {

// No project is open in a workspace.
class NoOpenProjects final : public scene::ProjectUsageChecking {
public:
    bool isProjectInUse(std::string_view) override { return false; }
};

// No downloadable resource is known.
class NoResourceAccess final : public scene::ResourceAccessCatalogLoading {
public:
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        return {};
    }
};

// A build without an account service: every resource is installed and nobody signs in.
class LocalAccount final : public DashboardAccountPresenting {
public:
    bool isAuthenticated() const override { return false; }
    bool requiresSignInForProjectActions() const override { return false; }
    std::optional<DashboardAccountPresentation> presentedSheet() const override { return sheet_; }
    // The value is stored before the signal goes out, so a slot that calls presentedSheet() reads
    // the new one. The signal is emitted even when the value has not changed.
    void setPresentedSheet(std::optional<DashboardAccountPresentation> sheet) override {
        sheet_ = sheet;
        Q_EMIT presentedSheetChanged();
    }
    void setPresentationAfterLogin(DashboardAccountPresentation) override {}

private:
    std::optional<DashboardAccountPresentation> sheet_;
};

fs::path resourcesRoot() {
    return *catalog::BundledCatalogLocation::resourcesRoot();
}

// A service that cannot be reached.
class UnreachableCatalog final : public catalog::ResourceCatalogRefreshing {
public:
    // Fails by throwing instead of returning an empty snapshot, since an empty one would look like
    // a service that answered and has no devices.
    catalog::ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        throw std::runtime_error("connection refused");
    }
};

}  // namespace viewgraph

// Members are initialised in the order they are declared, whatever the initialiser list says, and
// later ones take references or pointers to earlier ones. Moving a declaration can hand an unbuilt
// object to a constructor. Destruction runs in reverse, so the model goes before the catalogs and
// the repository it uses.
struct DashboardViewTestGraph::Services {
    // `serviceUnavailable` changes two arguments of resourceCatalog. With false it gets
    // shippedCatalog and the "Devices" folder as second setting; with true it gets fallback and
    // nullopt there. The cast gives both branches of the conditional one base type, without which
    // it would not compile. Previews go beside the thumbnails: "cache/Mirel/Thumbnails" leads to
    // "cache/Mirel/Previews".
    Services(const fs::path& library, const fs::path& thumbnails, bool serviceUnavailable)
        : repository(library),
          shippedCatalog(viewgraph::resourcesRoot() / "Devices"),
          resourceCatalog(
              serviceUnavailable ? static_cast<catalog::ResourceCatalogRefreshing&>(fallback)
                                 : shippedCatalog,
              {std::make_shared<catalog::BundledTemplateLocator>(viewgraph::resourcesRoot(),
                                                                 nullptr),
               serviceUnavailable ? std::nullopt
                                  : std::optional(viewgraph::resourcesRoot() / "Devices"),
               {},
               viewgraph::resourcesRoot() / "Devices"}),
          projectCatalog(library, thumbnails),
          templateCatalog(BundledDashboardTemplateCatalog::shipped(nullptr)),
          thumbnailLoader(DashboardThumbnailLoader::Configuration{
              templateCatalog->catalogDirectory(), thumbnails,
              thumbnails.parent_path() / "Previews", nullptr, viewgraph::resourcesRoot(),
              DashboardThumbnailMemoryCache::kDefaultByteBudget}),
          listDevices(resourceCatalog),
          describeDevices(resourceCatalog),
          listCompositions(resourceCatalog, listDevices, describeDevices),
          describeCreation(resourceCatalog, resourceCatalog),
          deviceCatalog(DashboardDeviceCatalogModel::Services{listDevices, describeDevices,
                                                              listCompositions, describeCreation}),
          model(DashboardViewModelServices{
              LoadDashboardContentUseCase(projectCatalog, *templateCatalog),
              scene::ImportMirelProjectCopyUseCase(repository, repository, resourceAccess, nullptr),
              scene::MoveProjectToTrashUseCase(repository, usage), std::nullopt, std::nullopt,
              std::nullopt, &deviceCatalog, &repository.layout()}) {}

    // Declared first because the model is built from it and also receives a pointer to its layout,
    // so it has to outlive the model.
    repository::FileProjectRepository repository;
    viewgraph::NoOpenProjects usage;
    viewgraph::NoResourceAccess resourceAccess;
    catalog::BundledResourceCatalogLoader shippedCatalog;
    viewgraph::UnreachableCatalog unreachable;
    // Built in both modes but handed to resourceCatalog only when the service is to be
    // unavailable. It refers to the two members above, so it has to follow them.
    catalog::FallbackResourceCatalog fallback{unreachable, shippedCatalog};
    catalog::ServerResourceCatalogProvider resourceCatalog;
    FileDashboardProjectCatalog projectCatalog;
    // Dereferenced while thumbnailLoader and model are initialised, so it has to be declared
    // before both.
    std::unique_ptr<BundledDashboardTemplateCatalog> templateCatalog;
    DashboardThumbnailLoader thumbnailLoader;
    catalog::ListDeviceResourcesUseCase listDevices;
    catalog::DescribeDeviceResourcesUseCase describeDevices;
    catalog::ListDeviceSceneResourcesUseCase listCompositions;
    DescribeDeviceProjectCreationUseCase describeCreation;
    DashboardDeviceCatalogModel deviceCatalog;
    DashboardViewModel model;
    viewgraph::LocalAccount account;
};

// The environment belongs to the whole process, so graphs that overlap have to be destroyed in
// reverse order of creation; otherwise one puts back paths of another's temporary home.
DashboardViewTestGraph::DashboardViewTestGraph(bool serviceUnavailable) {
    ensureDashboardTestApplication();
    const fs::path root = home_.path();
    for (const auto& [name, folder] :
         {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CACHE_HOME", "cache"},
          std::pair{"XDG_CONFIG_HOME", "config"}}) {
        const char* previous = std::getenv(name);
        // Copies the text, because the setenv below may invalidate the pointer getenv returned.
        // nullopt records a variable that was not set, which the destructor must unset again and
        // not set to empty text.
        savedEnvironment_.emplace_back(
            name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
        fs::create_directories(root / folder);
        ::setenv(name, (root / folder).c_str(), 1);
    }
    library_ = root / "data" / "Mirel" / "Projects";
    fs::create_directories(library_);
    fs::create_directories(root / "cache" / "Mirel" / "Thumbnails");
    // Comes last so that whatever the services look up in the environment while being built
    // already points into the temporary home.
    services_ = std::make_unique<Services>(library_, root / "cache" / "Mirel" / "Thumbnails",
                                           serviceUnavailable);
}

// The view goes first because it works on the model, account and thumbnail loader that Services
// owns. home_ is the first member declared, so its folder outlives everything released here.
DashboardViewTestGraph::~DashboardViewTestGraph() {
    view_.reset();
    // Work still running ends before the services go away.
    waitUntil(
        [this] {
            // Waits only for a running project action. The result of waitUntil is ignored, so
            // after ten seconds teardown goes on regardless.
            return services_->model.projectActionState().kind !=
                   DashboardViewModel::ProjectActionState::Kind::running;
        },
        std::chrono::seconds(10));
    // Gives events that finishing work has already posted a chance to be delivered while their
    // receivers still exist.
    QTest::qWait(50);
    services_.reset();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

// Writes the package directly, without the repository, at revision 0. A graph that is already
// shown does not list it until the model is reloaded. Creating "Assets" also creates the package
// folder that "project.json" needs.
fs::path DashboardViewTestGraph::addProject(const std::string& projectID, const std::string& name,
                                            int minutesAgo) {
    scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document(projectID, 0, name);
    // Larger values are older: 5 gives a change five minutes before now, and a negative value one
    // in the future. Distinct values give projects a definite order in the list of recent ones.
    document.metadata.updatedAt =
        std::chrono::system_clock::now() - std::chrono::minutes(minutesAgo);
    const fs::path package = library_ / (projectID + ".mirel");
    fs::create_directories(package / "Assets");
    repository::testing::RepositoryTestLibrary::writeText(
        package / "project.json", scene::SceneDocumentCodec().encode(document));
    return package;
}

// Only composes the path and creates nothing, so the folder may not exist before something has
// been deleted. "data" is the folder XDG_DATA_HOME points to, under which the desktop keeps its
// Trash.
fs::path DashboardViewTestGraph::trashFiles() const {
    return home_.path() / "data" / "Trash" / "files";
}

DashboardView& DashboardViewTestGraph::show(
    std::function<std::optional<fs::path>(QWidget*)> chooseProjectFile) {
    // The stand-in answers at once, as the panel answers when it closes.
    std::function<void(QWidget*, std::function<void(std::optional<fs::path>)>)> choose;
    // Without a chooser `choose` stays empty, and the view receives an empty function instead of a
    // wrapper around nothing.
    if (chooseProjectFile)
        choose = [chooseProjectFile = std::move(chooseProjectFile)](
                     QWidget* owner, std::function<void(std::optional<fs::path>)> done) {
            // Calls back before `choose` itself returns, so a test needs no extra event loop turn
            // for the choice. A nullopt from the chooser is passed on unchanged.
            done(chooseProjectFile(owner));
        };
    // On a second call the new view is built before the old one is destroyed, and references and
    // card pointers from the first call are then invalid.
    view_ = std::make_unique<DashboardView>(DashboardView::Environment{services_->model,
                                                                       services_->account,
                                                                       &services_->thumbnailLoader,
                                                                       nullptr,
                                                                       std::move(choose),
                                                                       {}});
    view_->resize(1280, 860);
    services_->model.reload();
    view_->show();
    using Kind = DashboardViewModel::Phase::Kind;
    using CatalogKind = DashboardDeviceCatalogModel::Phase::Kind;
    // A failed load counts as settled too, so tests of failures do not sit out the default 20
    // seconds. The result is ignored: after a timeout the view is returned all the same, and the
    // caller has to check the phases if it matters.
    waitUntil([this] {
        const Kind kind = services_->model.phase().kind;
        const CatalogKind catalog = services_->deviceCatalog.phase().kind;
        return (kind == Kind::loaded || kind == Kind::failed) &&
               (catalog == CatalogKind::loaded || catalog == CatalogKind::failed);
    });
    // Lets the widgets handle events that follow from the last phase change before the caller
    // inspects them.
    QTest::qWait(20);
    return *view_;
}

DashboardViewModel& DashboardViewTestGraph::model() const {
    return services_->model;
}

// Needs show() to have run, since there is no view before it. The cards belong to the page, so the
// pointers should not be kept across a reload or another show().
std::vector<DashboardCard*> DashboardViewTestGraph::cards() const {
    return view_->page().cards();
}

// Matches case-sensitively and keeps the page's order: "dashboard.project." keeps a card named
// "dashboard.project.a" and drops "dashboard.template.a".
std::vector<DashboardCard*> DashboardViewTestGraph::cards(const QString& prefix) const {
    std::vector<DashboardCard*> kept;
    for (DashboardCard* card : cards()) {
        if (card->objectName().startsWith(prefix)) {
            kept.push_back(card);
        }
    }
    return kept;
}

}  // namespace mirel::dashboard::testing
