/*
 * Assembles the objects the app tests run on: a real repository, session factory and catalogs,
 * with wrappers around opening and sessions that record calls and can fail or hold them. Unless a
 * test says otherwise, the wrappers forward to the real objects. Both graph destructors wait for
 * running work before the members are destroyed.
 */
#include "App/AppSessionTestGraph.h"

#include "App/AppTestSupport.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app::testing {

scene::OpenLibraryProjectResult RecordingOpener::openLibraryProject(
    const scene::OpenLibraryProjectRequest& request, std::stop_token stop) {
    std::exception_ptr failure;
    {
        // The lock covers only the recording and the copy of the failure. Throwing and the
        // repository's open happen outside it, so requests() and failWith() need not wait for a
        // long open. Failed opens are recorded too.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        failure = failure_;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return repository_.openLibraryProject(request, stop);
}

std::vector<scene::OpenLibraryProjectRequest> RecordingOpener::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The failure applies to every later open until it is replaced; a null pointer restores normal
// opening.
void RecordingOpener::failWith(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
}

std::unique_ptr<workspace::WorkspaceSession> ControlledSessions::makeSession(
    const scene::OpenLibraryProjectResult& result) {
    if (constructionFailure) {
        // The exchange empties the field before throwing, so the failure strikes once and the next
        // call makes a session. A failed call does not raise the made counter.
        std::rethrow_exception(std::exchange(constructionFailure, nullptr));
    }
    ++made;
    return factory_.makeSession(result);
}

void ControlledSessions::closeSession(workspace::WorkspaceSession& session,
                                      std::function<void(std::int64_t revision)> done) {
    if (holdsCloses) {
        // Only the session's address is kept, so the session must stay alive until releaseCloses()
        // has run. The closed counter is not touched yet.
        held_.emplace_back(&session, std::move(done));
        return;
    }
    factory_.closeSession(session, [this, done = std::move(done)](std::int64_t revision) {
        // Counted before done runs, so code called from done already sees the new number.
        ++closed;
        done(revision);
    });
}

void ControlledSessions::releaseCloses() {
    // Must be reset first, or closeSession() below would put each entry back into the held list.
    holdsCloses = false;
    // Iterates over a list of its own, because a done callback may lead to another close that
    // changes held_.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [session, done] : held) {
        closeSession(*session, std::move(done));
    }
}

// The model receives the sessions wrapper rather than the factory, which is what lets tests count
// and hold its closes.
AppSessionTestGraph::AppSessionTestGraph()
    : factory(workspace::WorkspaceSessionServices{repository, repository, repository, repository,
                                                  repository, refresh, repository}),
      model(AppSessionModel::Collaborators{openProject, registry, sessions, nullptr}) {}

AppSessionTestGraph::~AppSessionTestGraph() {
    // Opens have to end first, since one ending later could add a session that the loop below has
    // missed.
    waitUntil([this] { return !model.isOpeningWorkspace(); });
    int closing = 0;
    for (const auto& [projectID, session] : model.workspaceSessions()) {
        ++closing;
        // Goes straight to the factory, so a test's hold does not apply. The callback refers to
        // the local counter, which is why the destructor waits for zero before it returns.
        factory.closeSession(*session, [&closing](std::int64_t) { --closing; });
    }
    // Lets go of closes that the model had begun and a test never released.
    sessions.releaseCloses();
    waitUntil([&closing] { return closing == 0; });
    pumpEvents();
}

void FakeAccountGate::setPresentedSheet(std::optional<DashboardAccountPresentation> presented) {
    if (sheet == presented) {
        return;
    }
    // Stored before the signal, so connected slots read the new value. Setting an equal value
    // emits nothing.
    sheet = presented;
    Q_EMIT presentedSheetChanged();
}

AppTestGraph::AppTestGraph()
    : projectCatalog(library.root(), thumbnails.path()),
      shippedCatalog(catalog::BundledCatalogLocation::deviceAssetsRoot()),
      resourceCatalog(shippedCatalog,
                      {std::make_shared<catalog::BundledTemplateLocator>(
                           catalog::BundledCatalogLocation::resourcesRoot(), nullptr),
                       catalog::BundledCatalogLocation::deviceAssetsRoot(),
                       {}}),
      dashboardModel(dashboard::DashboardViewModelServices{
          dashboard::LoadDashboardContentUseCase(projectCatalog, templateCatalog),
          scene::ImportMirelProjectCopyUseCase(repository, repository, resourceAccess, nullptr),
          scene::MoveProjectToTrashUseCase(repository, registry), std::nullopt, std::nullopt,
          std::nullopt, &deviceCatalog, &repository.layout()}) {}

AppTestGraph::~AppTestGraph() {
    // A dashboard load, a project action or an open may still be using members of this graph, so
    // all three have to be over first.
    waitUntil([this] {
        return dashboardModel.phase().kind != dashboard::DashboardViewModel::Phase::Kind::loading &&
               !dashboardModel.projectActionState().isRunning() && !model.isOpeningWorkspace();
    });
}

std::filesystem::path writeProjectPackage(const std::filesystem::path& folder,
                                          const std::string& projectID, const std::string& name) {
    const std::filesystem::path source = *catalog::BundledCatalogLocation::resourcesRoot() /
                                         "Templates" / "template_project_launch.mirel" /
                                         "project.json";
    // Starting from a shipped template gives a complete document, of which only the identity, the
    // name and one extension field are changed.
    scene::SceneDocument document = scene::SceneDocumentCodec().decode(
        repository::testing::RepositoryTestLibrary::readText(source),
        scene::SceneDocumentCodec::IdentityContext::templateProject);
    document.projectID = projectID;
    document.metadata.name = name;
    document.metadata.extensionFields.erase("mirel.project.creation");
    // The folder name comes from the same ID as the document, so project_alpha is written to
    // project_alpha.mirel.
    const std::filesystem::path package = folder / (projectID + ".mirel");
    // Creates the package folder along with Assets, so it exists before project.json is written
    // into it.
    std::filesystem::create_directories(package / "Assets");
    repository::testing::RepositoryTestLibrary::writeText(
        package / "project.json", scene::SceneDocumentCodec().encode(document));
    return package;
}

}  // namespace mirel::app::testing
