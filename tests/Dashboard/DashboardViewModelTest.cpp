/*
 * Drives the dashboard view model against fake catalogs and fake import and trash ports, and
 * checks its lists, phase, action state and pending requests. A test sets the answers, starts work
 * on the model, then runs the main thread's event loop until the expected state appears, because
 * the answers run on worker threads. Gates hold a worker inside an answer, which lets a test
 * decide which of two overlapping pieces of work ends first. The model uses the fakes by
 * reference, so it has to go before they do.
 */
#include <gtest/gtest.h>

#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "Dashboard/DashboardTestCatalogs.h"
#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/DashboardViewModelServices.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Scene/Library/ExternalProjectResourcePreflighting.h"
#include "Mirel/Scene/Library/ProjectCopyImporting.h"
#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/Library/ProjectUsageChecking.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;
using testing::FakeProjectCatalog;
using testing::FakeTemplateCatalog;
using testing::Gate;
using testing::projectSummary;
using testing::templateSummary;
using Phase = DashboardViewModel::Phase;
using ActionState = DashboardViewModel::ProjectActionState;
using Action = DashboardViewModel::ProjectAction;
using ProjectSnapshot = DashboardCatalogSnapshot<DashboardProjectSummary>;

void ensureApplication() {
    testing::ensureDashboardTestApplication();
}

// Runs the main thread's event loop until `done` holds; fails the test after ten seconds.
template <typename Predicate>
bool runUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        // The condition is tested before the clock, so a result that is already there counts even
        // past the deadline. A timeout records a failure but does not leave the calling test,
        // whose later checks still run.
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "timed out";
            return false;
        }
        // Handles waiting events for at most 10 ms, and the short sleep then gives the worker
        // threads time to run instead of spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Runs the event loop for a while, so that anything already started can finish.
void settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The text and flags are the same for every code, so two failures made here differ in their code
// alone.
scene::ProjectOperationFailure projectFailure(scene::ProjectOperationFailure::Code code) {
    return scene::ProjectOperationFailure(code, "The project could not be imported.", false, true);
}

// The import and trash ports: each call runs the answer the test set, on the worker thread.
class FakeProjectPorts final : public scene::ProjectCopyImporting,
                               public scene::ExternalProjectResourcePreflighting,
                               public scene::ResourceAccessCatalogLoading,
                               public scene::ProjectMovingToTrash,
                               public scene::ProjectUsageChecking {
public:
    using ImportAnswer = std::function<scene::ProjectCreationResult(
        const scene::ImportMirelProjectCopyPersistenceRequest&, std::stop_token)>;
    using TrashAnswer =
        std::function<void(const scene::MoveProjectToTrashRequest&, std::stop_token)>;

    scene::ProjectCreationResult importProjectCopy(
        const scene::ImportMirelProjectCopyPersistenceRequest& request,
        std::stop_token stop) override {
        // Counted before the answer runs, so an import that throws or blocks is counted too. The
        // answer is read without a lock and must be set before the action starts.
        ++imports;
        return importAnswer(request, stop);
    }
    scene::ExternalProjectResourcePreflightResult preflightExternalProjectResources(
        const scene::ExternalProjectResourcePreflightRequest& request, std::stop_token) override {
        ++preflights;
        scene::ExternalProjectResourcePreflightResult result;
        // The result names the source it was asked about and carries a digest of the right length,
        // 64 hex characters, so the import can go on to the copy.
        result.sourceURL = request.sourceURL;
        result.sourceDocumentSHA256 = std::string(64, 'a');
        return result;
    }
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        return {};
    }
    scene::ProjectDeletionResult moveProjectToTrash(const scene::MoveProjectToTrashRequest& request,
                                                    std::stop_token stop) override {
        // The count and the request are recorded before the answer runs, so they remain when it
        // throws. The lock covers only the list, which leaves the answer free to block without
        // holding up a reader.
        ++trashes;
        {
            std::lock_guard lock(mutex);
            trashRequests.push_back(request);
        }
        trashAnswer(request, stop);
        // Echoes the project, revision and request identifier it was given, so the result matches
        // its request.
        return {request.projectID, request.expectedRevision, request.requestID, true, true, {}};
    }
    bool isProjectInUse(std::string_view) override { return false; }

    // By default an import succeeds with the id project_imported at revision 1 and returns the
    // request's own identifier.
    ImportAnswer importAnswer = [](const auto& request, std::stop_token) {
        return created("project_imported", request.request.requestID);
    };
    TrashAnswer trashAnswer = [](const auto&, std::stop_token) {};
    // The counters are atomic because a worker raises them while the test thread reads them.
    std::atomic<int> imports = 0;
    std::atomic<int> preflights = 0;
    std::atomic<int> trashes = 0;
    std::mutex mutex;
    std::vector<scene::MoveProjectToTrashRequest> trashRequests;

    static scene::ProjectCreationResult created(const std::string& projectID,
                                                const std::string& requestID,
                                                std::int64_t revision = 1) {
        scene::ProjectCreationResult result;
        result.summary.id = projectID;
        result.summary.name = "Imported " + projectID;
        result.summary.revision = revision;
        result.summary.updatedAt = *support::parseISO8601("2024-07-01T12:00:00Z");
        // Width 1080 differs from the 1920 that projectSummary gives, so a test can tell an entry
        // made by an import from a listed one with the same id.
        result.summary.canvasWidth = 1080;
        result.summary.canvasHeight = 1920;
        result.requestID = requestID;
        result.changed = true;
        result.createdNewCopy = true;
        return result;
    }
};

class DashboardViewModelTest : public ::testing::Test {
protected:
    DashboardViewModelTest() { ensureApplication(); }

    // The model goes first, while the fakes it refers to still exist, and settling then handles
    // events that its work left in the queue.
    ~DashboardViewModelTest() override {
        // Let work still running end before the fakes go away.
        model.reset();
        settle();
    }

    // The answer keeps its own copy of the items and returns all of them whatever limit is asked
    // for. It replaces the earlier answer for later calls, while a call already running keeps the
    // one it copied.
    void listProjects(std::vector<DashboardProjectSummary> items) {
        projects.setAnswer([items](std::size_t, std::stop_token) {
            return ProjectSnapshot{items, {}};
        });
    }

    // Reloads and waits until that load has ended.
    void reloadAndWait() {
        bool finished = false;
        // Waiting for the end callback rather than for a phase makes this work for loads that fail
        // as well as for those that succeed.
        model->reload([&finished] { finished = true; });
        runUntil([&] { return finished; });
    }

    std::vector<std::string> listedIDs() const {
        std::vector<std::string> ids;
        for (const auto& project : model->recentProjects()) {
            ids.push_back(project.id);
        }
        return ids;
    }

    // Ends on any state that is not running, so a failed action ends the wait just as a finished
    // one does.
    void waitForIdleAction() {
        runUntil([&] { return !model->projectActionState().isRunning(); });
    }

    FakeProjectCatalog projects;
    FakeTemplateCatalog templates;
    FakeProjectPorts ports;
    // Declared after the fakes because members are initialised in order and this initialiser binds
    // all three. One ports object fills each import and trash role, so its counters see both kinds
    // of action.
    std::unique_ptr<DashboardViewModel> model =
        std::make_unique<DashboardViewModel>(DashboardViewModelServices{
            LoadDashboardContentUseCase(projects, templates),
            scene::ImportMirelProjectCopyUseCase(ports, ports, ports, nullptr),
            scene::MoveProjectToTrashUseCase(ports, ports), std::nullopt, std::nullopt,
            std::nullopt, nullptr});
};

TEST_F(DashboardViewModelTest, PackageQueueKeepsEachStandardisedLocationOnceInArrivalOrder) {
    int changes = 0;
    QObject::connect(model.get(), &DashboardViewModel::pendingProjectPackageURLsChanged,
                     [&changes] { ++changes; });
    // The third path reduces to the first once its "." step is dropped, so this call queues two
    // packages and announces one change.
    model->enqueueProjectPackageOpenRequests(
        {"/home/a/One.mirel", "/home/a/Two.mirel", "/home/a/./One.mirel"});
    // "/home/a/b/../Two.mirel/" loses its ".." step and trailing slash and equals the queued Two,
    // so only Three is added. The next call adds nothing and stays silent, which leaves two
    // changes.
    model->enqueueProjectPackageOpenRequests({"/home/a/b/../Two.mirel/", "/home/a/Three.mirel"});
    model->enqueueProjectPackageOpenRequests({"/home/a/One.mirel"});
    EXPECT_EQ(
        model->pendingProjectPackageURLs(),
        (std::vector<fs::path>{"/home/a/One.mirel", "/home/a/Two.mirel", "/home/a/Three.mirel"}));
    EXPECT_EQ(changes, 2);

    EXPECT_EQ(model->consumeNextProjectPackageOpenRequest(), fs::path("/home/a/One.mirel"));
    model->discardProjectPackageOpenRequests();
    EXPECT_TRUE(model->pendingProjectPackageURLs().empty());
    EXPECT_EQ(model->consumeNextProjectPackageOpenRequest(), std::nullopt);
    // Two changes from queueing, one from taking the first package and one from discarding the
    // other two. Taking from the empty queue announces nothing.
    EXPECT_EQ(changes, 4);
}

TEST_F(DashboardViewModelTest, WorkspaceRequestIsConsumedOnceAndNotifiesOnlyChanges) {
    int changes = 0;
    QObject::connect(model.get(), &DashboardViewModel::pendingWorkspaceRequestChanged,
                     [&changes] { ++changes; });
    const scene::OpenLibraryProjectRequest request{"project_a", 4};
    model->setPendingWorkspaceRequest(request);
    // Setting an equal request again is no change. Together with the first consume that makes two
    // notifications, and the second consume finds nothing and adds none.
    model->setPendingWorkspaceRequest(request);
    // A request that waits to be opened blocks project actions until it is consumed.
    EXPECT_FALSE(model->canStartProjectAction());
    EXPECT_EQ(model->consumePendingWorkspaceRequest(), request);
    EXPECT_EQ(model->consumePendingWorkspaceRequest(), std::nullopt);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(model->canStartProjectAction());
}

TEST_F(DashboardViewModelTest, ReloadPublishesListsWarningsAndPhase) {
    std::size_t askedLimit = 0;
    projects.setAnswer([&](std::size_t limit, std::stop_token) {
        // Written on the worker and read only after the load has ended, so the two threads do not
        // touch it at the same time.
        askedLimit = limit;
        return ProjectSnapshot{{projectSummary("project_a"), projectSummary("project_b")},
                               {{DashboardContentWarningCode::projectPackageDamaged, "x.mirel"}}};
    });
    templates.setAnswer([](std::stop_token) {
        return DashboardCatalogSnapshot<DashboardTemplateSummary>{
            {templateSummary("template_project_a")}, {}};
    });
    std::vector<Phase> phases;
    QObject::connect(model.get(), &DashboardViewModel::phaseChanged,
                     [&] { phases.push_back(model->phase()); });
    reloadAndWait();
    EXPECT_EQ(askedLimit, 50u);
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_a", "project_b"}));
    EXPECT_EQ(model->templates().size(), 1u);
    // The one warning comes from the project catalog. A warning travels beside the lists and does
    // not turn the phase into a failure.
    EXPECT_EQ(model->warnings().size(), 1u);
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::loading(), Phase::loaded()}));
}

TEST_F(DashboardViewModelTest, NewerReloadWinsOverAnOlderOneFinishingLast) {
    Gate releaseFirst;
    std::atomic<int> call = 0;
    projects.setAnswer([&](std::size_t, std::stop_token stop) {
        // The first call waits at the gate and later ones answer at once, so the newer reload can
        // finish while the older is still held.
        if (++call == 1) {
            releaseFirst.wait(stop);
            return ProjectSnapshot{{projectSummary("project_first")}, {}};
        }
        return ProjectSnapshot{{projectSummary("project_second")}, {}};
    });
    bool firstFinished = false;
    model->reload([&] { firstFinished = true; });
    // Waits until the first reload is inside the catalog. Without this the second reload could
    // become call 1 and the two answers would change places.
    runUntil([&] { return call == 1; });
    reloadAndWait();
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_second"}));
    // Should the newer reload have stopped the older one, the gate's wait ended early and the old
    // answer still came back. In both cases the older reload runs its end callback and its list is
    // dropped.
    releaseFirst.open();
    runUntil([&] { return firstFinished; });
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_second"}));
    EXPECT_EQ(model->phase(), Phase::loaded());
}

TEST_F(DashboardViewModelTest, CancelledReloadRestoresThePhaseFromTheContentHeld) {
    // Nothing opens this gate, so the wait ends only when stop fires. The throw then ends the load
    // as a cancellation rather than as a result.
    auto waitForStop = [](std::size_t, std::stop_token stop) -> ProjectSnapshot {
        Gate never;
        never.wait(stop);
        throw support::OperationCancelled();
    };
    // The pass without content has to come first, because both passes share one model and a list
    // once loaded stays in it.
    for (const bool hasContent : {false, true}) {
        SCOPED_TRACE(hasContent);
        if (hasContent) {
            listProjects({projectSummary("project_a")});
            reloadAndWait();
        }
        projects.setAnswer(waitForStop);
        std::stop_source stop;
        bool finished = false;
        // The stop comes from the caller's own token, not from a newer reload. The phase turns to
        // loading before reload returns, so it can be checked without running the event loop.
        model->reload([&] { finished = true; }, stop.get_token());
        EXPECT_EQ(model->phase(), Phase::loading());
        stop.request_stop();
        runUntil([&] { return finished; });
        // With a list held the phase goes back to loaded, and with none it goes back to idle. A
        // cancellation is not shown as a failure.
        EXPECT_EQ(model->phase(), hasContent ? Phase::loaded() : Phase::idle());
        EXPECT_EQ(model->recentProjects().size(), hasContent ? 1u : 0u);
    }
}

TEST_F(DashboardViewModelTest, FailedReloadKeepsTheListsAndShowsTheCode) {
    listProjects({projectSummary("project_a")});
    reloadAndWait();
    // Only the template catalog fails, yet the load as a whole does, and the projects listed
    // before stay.
    templates.setAnswer([](std::stop_token) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
        throw DashboardContentError(DashboardContentError::Code::resourceIntegrityFailed,
                                    "Damaged.", false, true);
    });
    reloadAndWait();
    EXPECT_EQ(model->phase(), Phase::failed(DashboardContentError::Code::resourceIntegrityFailed));
    // An error that is not the dashboard's own type has no code to show, so it is reported as
    // resourceUnavailable.
    templates.setAnswer([](std::stop_token) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
        throw std::runtime_error("unrelated");
    });
    reloadAndWait();
    EXPECT_EQ(model->phase(), Phase::failed(DashboardContentError::Code::resourceUnavailable));
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_a"}));
}

TEST_F(DashboardViewModelTest, ImportFromTheFileChooserListsTheCopyAndReloads) {
    // The list starts with an older entry for project_imported in second place, with width 1920.
    // The import must replace that entry, not add a second one.
    listProjects({projectSummary("project_a"), projectSummary("project_imported")});
    reloadAndWait();
    const int loadsBefore = projects.calls();
    // The reload after the import sees the library as it is now.
    listProjects({projectSummary("project_imported", 1), projectSummary("project_a")});
    std::vector<ActionState> states;
    // What the list holds when the import ends, before the reload that follows it can answer.
    std::vector<std::string> listedAtEnd;
    std::optional<double> frontWidthAtEnd;
    QObject::connect(model.get(), &DashboardViewModel::projectActionStateChanged, [&] {
        states.push_back(model->projectActionState());
        // The list is copied inside the signal, at the moment the action ends. Reading it after
        // the wait could show the reload's answer instead.
        if (model->projectActionState() == ActionState::idle()) {
            listedAtEnd = listedIDs();
            frontWidthAtEnd = model->recentProjects().front().canvasWidth;
        }
    });
    // With false the copy is listed, the catalogs are read again and no workspace is requested.
    // With true, as in the next test, the workspace is requested and no reload follows.
    model->importProject("/home/user/Downloads/Shared.mirel", false);
    // The running state is set before the call returns, so a second action is refused from that
    // moment.
    EXPECT_EQ(model->projectActionState(), ActionState::running(Action::importCopy));
    waitForIdleAction();
    // The copy replaces its old entry at the front before the reload runs.
    EXPECT_EQ(listedAtEnd, (std::vector<std::string>{"project_imported", "project_a"}));
    // 1080 can only come from the import's result, as both the old entry and the reload's answer
    // have 1920.
    EXPECT_EQ(frontWidthAtEnd, 1080.0);
    // Exactly one more load than before, and its end. Checking the phase alone could pass before
    // the reload has begun.
    runUntil(
        [&] { return projects.calls() == loadsBefore + 1 && model->phase() == Phase::loaded(); });
    EXPECT_EQ(model->pendingWorkspaceRequest(), std::nullopt);
    EXPECT_EQ(states, (std::vector<ActionState>{ActionState::running(Action::importCopy),
                                                ActionState::idle()}));
}

TEST_F(DashboardViewModelTest, ImportOfAQueuedPackageOpensItsWorkspaceWithoutReloading) {
    std::string importedSource;
    std::string requestID;
    ports.importAnswer = [&](const scene::ImportMirelProjectCopyPersistenceRequest& request,
                             std::stop_token) {
        importedSource = request.request.sourceURL;
        requestID = request.request.requestID;
        // Revision 3 is chosen to differ from the default 1, so the workspace request below shows
        // that it takes the revision from the import's result.
        return FakeProjectPorts::created("project_new", request.request.requestID, 3);
    };
    model->importProject("/home/user/Shared Scene.mirel", true);
    waitForIdleAction();
    // Gives an unwanted reload time to reach the catalog before its calls are counted.
    settle();
    EXPECT_EQ(model->pendingWorkspaceRequest(),
              (scene::OpenLibraryProjectRequest{"project_new", 3}));
    EXPECT_EQ(projects.calls(), 0);
    // The path is passed on as a file URL for a folder, with the space written as %20 and a slash
    // at the end.
    EXPECT_EQ(importedSource, "file:///home/user/Shared%20Scene.mirel/");
    EXPECT_TRUE(std::regex_match(
        requestID,
        std::regex("request_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // No catalog was read. Listing the imported project is enough to move the phase from idle to
    // loaded.
    EXPECT_EQ(model->phase(), Phase::loaded());
}

// A package of the library chosen by its path (or through a link to it) opens its project as its
// card does, with no preflight, resource step or import, so it opens where the card opens it,
// offline too; a folder of the library under another name than its project's (even one that reads
// as a project identifier), and a package from outside, go through the import.
TEST_F(DashboardViewModelTest, ALibraryPackageChosenByPathOpensAsItsCardDoes) {
    repository::testing::RepositoryTestLibrary library;
    const fs::path named = library.addPackage("project_named");
    const fs::path renamed = library.root() / "My Launch.mirel";
    // The package keeps the document of project_launch, but its folder no longer carries that
    // name, so the path alone does not lead to the project.
    fs::rename(library.addPackage("project_launch"), renamed);
    const fs::path duplicate = library.root() / "Copy of Named.mirel";
    fs::copy(named, duplicate, fs::copy_options::recursive);
    // Named as a project of the library would be, but holding another project's document.
    const fs::path misnamed = library.root() / "project_other.mirel";
    fs::copy(named, misnamed, fs::copy_options::recursive);
    const fs::path outside = library.outside() / "Outside.mirel";
    fs::copy(named, outside, fs::copy_options::recursive);
    const fs::path link = library.outside() / "Link.mirel";
    // The link lies outside the library and points at a package inside it, so it has to be
    // resolved before the model can tell that the package belongs to the library.
    fs::create_directory_symlink(named, link);
    const repository::ProjectLibraryLayout layout(library.root());
    // This model is given the address of the layout, which is therefore declared first and
    // destroyed after it. The fixture's own model has no layout.
    DashboardViewModel withLibrary(DashboardViewModelServices{
        LoadDashboardContentUseCase(projects, templates),
        scene::ImportMirelProjectCopyUseCase(ports, ports, ports, nullptr),
        scene::MoveProjectToTrashUseCase(ports, ports), std::nullopt, std::nullopt, std::nullopt,
        nullptr, &layout});
    struct Case {
        fs::path package;
        std::optional<scene::OpenLibraryProjectRequest> opened;  // none: imported
    };
    // The second row is the same package with a trailing separator. A package opened directly asks
    // for no particular revision, whereas an imported one asks for the revision its import
    // returned.
    const std::vector<Case> cases{
        {named, scene::OpenLibraryProjectRequest{"project_named", std::nullopt}},
        {named / "", scene::OpenLibraryProjectRequest{"project_named", std::nullopt}},
        {link, scene::OpenLibraryProjectRequest{"project_named", std::nullopt}},
        {renamed, std::nullopt},
        {duplicate, std::nullopt},
        {misnamed, std::nullopt},
        {outside, std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.package.string());
        // The request left by the row before would block the next action, so it is cleared first.
        withLibrary.setPendingWorkspaceRequest(std::nullopt);
        // The counters run on over all rows, so each row compares with their values just before
        // it.
        const int importsBefore = ports.imports;
        const int preflightsBefore = ports.preflights;
        withLibrary.importProject(test.package, true);
        runUntil([&] { return !withLibrary.projectActionState().isRunning(); });
        if (test.opened) {
            EXPECT_EQ(withLibrary.pendingWorkspaceRequest(), test.opened);
            EXPECT_EQ(ports.imports, importsBefore);
            EXPECT_EQ(ports.preflights, preflightsBefore);
        } else {
            // The id and revision are those of the default import answer, which shows that the
            // request came from the import and not from the folder's name.
            EXPECT_EQ(withLibrary.pendingWorkspaceRequest(),
                      (scene::OpenLibraryProjectRequest{"project_imported", 1}));
            EXPECT_EQ(ports.imports, importsBefore + 1);
        }
    }
    // An import copies, so the packages it read from the library folder are still in place.
    EXPECT_TRUE(fs::is_directory(renamed));
    EXPECT_TRUE(fs::is_directory(duplicate));
    EXPECT_TRUE(fs::is_directory(misnamed));
    // Events still in the queue are handled while the library, the layout and the second model
    // exist.
    settle();
}

TEST_F(DashboardViewModelTest, AppliedProjectsKeepAtMostFifty) {
    std::vector<DashboardProjectSummary> fifty;
    for (int index = 0; index < 50; ++index) {
        fifty.push_back(projectSummary("project_" + std::to_string(index)));
    }
    listProjects(fifty);
    reloadAndWait();
    // Opening the workspace instead of reloading keeps the catalog's fifty entries from replacing
    // the list that is checked below.
    model->importProject("/tmp/New.mirel", true);
    waitForIdleAction();
    ASSERT_EQ(model->recentProjects().size(), 50u);
    EXPECT_EQ(model->recentProjects().front().id, "project_imported");
    // The catalog gave project_0 to project_49. The new project takes the front, the total would
    // be 51, and project_49 drops off the end.
    EXPECT_EQ(model->recentProjects().back().id, "project_48");
}

TEST_F(DashboardViewModelTest, ImportFinishingDuringAReloadDiscardsThatReload) {
    Gate releaseLoad;
    projects.setAnswer([&](std::size_t, std::stop_token stop) {
        releaseLoad.wait(stop);
        return ProjectSnapshot{{projectSummary("project_stale")}, {}};
    });
    bool loadFinished = false;
    model->reload([&] { loadFinished = true; });
    // The import starts while the load is held at the gate, so a running reload does not block a
    // project action.
    model->importProject("/tmp/New.mirel", true);
    waitForIdleAction();
    // The import ends the loading phase itself, although the load has not come back.
    EXPECT_EQ(model->phase(), Phase::loaded());
    releaseLoad.open();
    // The load still runs its end callback, but its list was read before the import was applied
    // and must not replace the newer one.
    runUntil([&] { return loadFinished; });
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_imported"}));
}

TEST_F(DashboardViewModelTest, ImportLeavesAFailedPhaseFailed) {
    templates.setAnswer([](std::stop_token) -> DashboardCatalogSnapshot<DashboardTemplateSummary> {
        throw std::runtime_error("offline");
    });
    reloadAndWait();
    model->importProject("/tmp/New.mirel", true);
    waitForIdleAction();
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_imported"}));
    // The imported project is listed, but the load error stays visible, since an import does not
    // show that the catalogs can be read again.
    EXPECT_EQ(model->phase(), Phase::failed(DashboardContentError::Code::resourceUnavailable));
}

TEST_F(DashboardViewModelTest, ActionsDoNothingWhileARequestIsPendingOrAnActionRuns) {
    model->setPendingWorkspaceRequest(scene::OpenLibraryProjectRequest{"project_a", std::nullopt});
    // Both calls return without any change, so the state can be checked at once, with no wait.
    model->importProject("/tmp/New.mirel", false);
    model->removeProject({"project_a", 1, "request_1"});
    EXPECT_EQ(model->projectActionState(), ActionState::idle());
    model->consumePendingWorkspaceRequest();

    Gate releaseImport;
    // Holds the first import on its worker while the calls below try to start more work.
    ports.importAnswer = [&](const auto& request, std::stop_token stop) {
        releaseImport.wait(stop);
        return FakeProjectPorts::created("project_slow", request.request.requestID);
    };
    model->importProject("/tmp/Slow.mirel", true);
    model->importProject("/tmp/Other.mirel", true);
    model->removeProject({"project_a", 1, "request_2"});
    // A deletion can be proposed while an action runs, but confirming it does nothing and leaves
    // the proposal in place, so it can be confirmed later.
    model->setPendingDeletion(projectSummary("project_a"));
    model->confirmDeletion();
    EXPECT_EQ(model->pendingDeletion(), projectSummary("project_a"));
    EXPECT_EQ(model->projectActionState(), ActionState::running(Action::importCopy));
    releaseImport.open();
    waitForIdleAction();
    settle();
    // Only Slow reached the port. Other was refused rather than queued, as it would otherwise have
    // run during the settling time.
    EXPECT_EQ(ports.imports, 1);
    EXPECT_EQ(ports.trashes, 0);
    EXPECT_EQ(model->pendingWorkspaceRequest()->projectID, "project_slow");
}

TEST_F(DashboardViewModelTest, ImportFailuresBecomeTheActionState) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        ActionState expected;
    };
    const auto refused = projectFailure(scene::ProjectOperationFailure::Code::unsupportedFormat);
    // Both forms of cancellation end at idle with nothing to show. A project failure is kept as it
    // was thrown, and any other exception is replaced by the model's internal failure.
    const Case cases[] = {
        {"project failure", [&] { throw refused; },
         ActionState::failed(Action::importCopy, refused)},
        {"cancelled failure", [] { throw scene::ProjectRequestValidator::cancelledFailure(); },
         ActionState::idle()},
        {"task cancellation", [] { throw support::OperationCancelled(); }, ActionState::idle()},
        {"other error", [] { throw std::runtime_error("boom"); },
         ActionState::failed(Action::importCopy, DashboardViewModel::internalFailure())},
    };
    listProjects({projectSummary("project_a")});
    reloadAndWait();
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each row's function throws, so the empty result is there only to satisfy the return
        // type. The row is captured by reference, which holds because the action ends before the
        // loop moves on.
        ports.importAnswer = [&](const auto&, std::stop_token) -> scene::ProjectCreationResult {
            testCase.fail();
            return {};
        };
        model->importProject("/tmp/New.mirel", true);
        waitForIdleAction();
        EXPECT_EQ(model->projectActionState(), testCase.expected);
        EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_a"}));
        EXPECT_EQ(model->pendingWorkspaceRequest(), std::nullopt);
        // A shown failure does not block the next action.
    }
    // One import for each of the four rows, so the failure left by the first row did not stop the
    // second.
    EXPECT_EQ(ports.imports, 4);
    // The last row leaves a failure behind, and setting the state to idle clears it.
    model->setProjectActionState(ActionState::idle());
    EXPECT_EQ(model->projectActionState(), ActionState::idle());
}

TEST_F(DashboardViewModelTest, InvalidPackageLocationFailsAsTheUseCaseSays) {
    model->importProject("/tmp/NotAPackage.txt", true);
    waitForIdleAction();
    // Stops the test here if there is no failure, because the next check reads through the
    // optional one.
    ASSERT_EQ(model->projectActionState().kind, ActionState::Kind::failed);
    EXPECT_EQ(model->projectActionState().failure->code,
              scene::ProjectOperationFailure::Code::unsupportedFormat);
    // The location is refused before the port is called, and the refusal arrives as an action
    // state like any other failure.
    EXPECT_EQ(ports.imports, 0);
}

TEST_F(DashboardViewModelTest, ConfirmedDeletionMovesToTheTrashDropsTheProjectAndReloads) {
    // With no deletion proposed there is nothing to confirm, and no request reaches the trash.
    model->confirmDeletion();
    settle();
    EXPECT_EQ(ports.trashes, 0);

    listProjects({projectSummary("project_a", 7), projectSummary("project_b")});
    reloadAndWait();
    const int loadsBefore = projects.calls();
    // Set before the deletion so that the reload after it finds the library without project_a. The
    // earlier answer would bring the project back.
    listProjects({projectSummary("project_b")});
    // Starts with a value that cannot occur, so finding it empty later proves that the handler ran
    // and saw the proposal already cleared.
    std::optional<DashboardProjectSummary> pendingWhenTrashed = projectSummary("marker");
    ports.trashAnswer = [&](const auto&, std::stop_token) {};
    QObject::connect(model.get(), &DashboardViewModel::projectActionStateChanged, [&] {
        if (model->projectActionState().isRunning()) {
            pendingWhenTrashed = model->pendingDeletion();
        }
    });
    model->setPendingDeletion(model->recentProjects().front());
    model->confirmDeletion();
    // Checked before the event loop runs: confirming clears the proposal and announces the running
    // action within the call itself.
    EXPECT_EQ(pendingWhenTrashed, std::nullopt);
    waitForIdleAction();
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_b"}));
    runUntil(
        [&] { return projects.calls() == loadsBefore + 1 && model->phase() == Phase::loaded(); });
    ASSERT_EQ(ports.trashRequests.size(), 1u);
    const auto& request = ports.trashRequests[0];
    EXPECT_EQ(request.projectID, "project_a");
    // Revision 7 comes from the proposed summary, so the trash is asked to move the revision that
    // the user was shown.
    EXPECT_EQ(request.expectedRevision, 7);
    // The 4 at the start of the third group and the 8, 9, a or b at the start of the fourth mark a
    // random UUID, version 4.
    EXPECT_TRUE(std::regex_match(
        request.requestID,
        std::regex("request_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

TEST_F(DashboardViewModelTest, FailedMoveToTrashKeepsTheProjectAndDoesNotReload) {
    listProjects({projectSummary("project_a")});
    reloadAndWait();
    const int loadsBefore = projects.calls();
    const auto inUse = projectFailure(scene::ProjectOperationFailure::Code::persistenceFailed);
    // The exception leaves the port before it can return a result, so the model gets a failure and
    // must not drop the project.
    ports.trashAnswer = [&](const auto&, std::stop_token) { throw inUse; };
    model->removeProject({"project_a", 1, "request_trash_1"});
    waitForIdleAction();
    settle();
    EXPECT_EQ(model->projectActionState(), ActionState::failed(Action::moveToTrash, inUse));
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_a"}));
    // The library has not changed, so there is nothing to read again.
    EXPECT_EQ(projects.calls(), loadsBefore);
}

TEST_F(DashboardViewModelTest, RemovingAnUnavailableProjectDiscardsTheRunningReload) {
    listProjects({projectSummary("project_a"), projectSummary("project_b")});
    reloadAndWait();
    Gate releaseLoad;
    projects.setAnswer([&](std::size_t, std::stop_token stop) {
        releaseLoad.wait(stop);
        return ProjectSnapshot{{projectSummary("project_a"), projectSummary("project_b")}, {}};
    });
    bool finished = false;
    model->reload([&] { finished = true; });
    // Takes effect within the call, with no action state and no trash request. The reload still
    // held at the gate was started before it and counts as out of date.
    model->removeUnavailableProject("project_a");
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_b"}));
    releaseLoad.open();
    runUntil([&] { return finished; });
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{"project_b"}));
    // The discarded load runs its end callback without setting a phase, so the phase stays at
    // loading. Removing an entry does not set it either, unlike applying an import.
    EXPECT_EQ(model->phase(), Phase::loading());
}

TEST_F(DashboardViewModelTest, TemplateCatalogFailureIsReadFromTheWarnings) {
    struct Case {
        std::vector<DashboardContentWarning> warnings;
        bool failed;
    };
    using Code = DashboardContentWarningCode;
    // Damage counts only when it names the templates pack, so damage to the devices pack does not.
    // One missing template is not a failure of the catalog either.
    const Case cases[] = {
        {{}, false},
        {{{Code::templateCatalogUnavailable, std::nullopt}}, true},
        {{{Code::resourceIntegrityFailed, "mirel.templates"}}, true},
        {{{Code::resourceIntegrityFailed, "mirel.devices"}}, false},
        {{{Code::templateResourceUnavailable, "template_project_a"}}, false},
    };
    for (const Case& testCase : cases) {
        templates.setAnswer([&](std::stop_token) {
            return DashboardCatalogSnapshot<DashboardTemplateSummary>{{}, testCase.warnings};
        });
        reloadAndWait();
        EXPECT_EQ(model->hasTemplateCatalogFailure(), testCase.failed);
    }
}

}  // namespace
}  // namespace mirel::dashboard

namespace mirel::dashboard {
namespace {

using testing::FakeProjectCatalog;
using testing::FakeTemplateCatalog;
using testing::Gate;

TEST(DashboardViewModelLifetimeTest, DestroyingTheModelWaitsForTheWorkStillUsingItsCatalogs) {
    ensureApplication();
    auto projects = std::make_unique<FakeProjectCatalog>();
    FakeTemplateCatalog templates;
    FakeProjectPorts ports;
    Gate release;
    std::atomic<bool> entered = false;
    std::atomic<bool> returned = false;
    // This answer ignores its stop token, like a catalog that cannot break off a read, so the
    // model cannot shorten its wait by asking it to stop.
    projects->setAnswer([&](std::size_t, std::stop_token) {
        entered = true;
        // An empty token never fires, so only opening the gate ends this wait.
        release.wait({});
        // Leaves a gap between the gate opening and the answer returning. A model that did not
        // wait would be gone before the flag is set, and the check below would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        returned = true;
        return DashboardCatalogSnapshot<DashboardProjectSummary>{};
    });
    auto model = std::make_unique<DashboardViewModel>(DashboardViewModelServices{
        LoadDashboardContentUseCase(*projects, templates),
        scene::ImportMirelProjectCopyUseCase(ports, ports, ports, nullptr),
        scene::MoveProjectToTrashUseCase(ports, ports), std::nullopt, std::nullopt, std::nullopt,
        nullptr});
    model->reload();
    // Destroying the model before the worker is inside the catalog would test nothing. A plain
    // sleep is enough here, as the answer does not need the main thread's event loop.
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The main thread will be blocked in the model's destructor, so another thread has to open the
    // gate. The delay lets the destructor start first.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.open();
    });
    model.reset();  // the owner then destroys the catalogs the reload still reads
    // Read straight after the reset and before the catalog is destroyed, so it shows that the
    // destructor itself waited for the answer to end.
    EXPECT_TRUE(returned);
    projects.reset();
    opener.join();
}

}  // namespace
}  // namespace mirel::dashboard
