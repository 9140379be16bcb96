#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dashboard/DashboardViewTestGraph.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardProjectErrorPresentation.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::dashboard {
namespace {

namespace fs = std::filesystem;
using repository::testing::RepositoryTestLibrary;
using testing::DashboardViewTestGraph;
using testing::waitUntil;

// The entries directly in a folder, sorted; none for a folder that is not there.
std::vector<std::string> openFileEntries(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every entry of a package with its modification time and, for a file, its bytes' hash: a write of
// any kind in it (a file changed, added or removed) shows.
std::vector<std::string> openFilePackageState(const fs::path& package) {
    std::vector<std::string> state;
    const auto describe = [&](const fs::path& path) {
        std::string entry = fs::relative(path, package).string() + " " +
                            std::to_string(fs::last_write_time(path).time_since_epoch().count());
        if (fs::is_regular_file(path)) {
            entry += " " + std::to_string(
                               std::hash<std::string>{}(RepositoryTestLibrary::readText(path)));
        }
        state.push_back(std::move(entry));
    };
    describe(package);
    for (const auto& entry : fs::recursive_directory_iterator(package)) {
        describe(entry.path());
    }
    std::sort(state.begin(), state.end());
    return state;
}

// "Open Project File" (the dashboard's chooser, which File › Open Project… runs too) picks a
// package: one of the library's own opens its workspace as its card does, in a library Mirel can
// write and in one it cannot (".locks" not a folder), writing nothing; one from outside is
// copied in and listed, not opened (refused as before where the library cannot be written). A
// renamed package of the library is never opened as the project its document names (its saves
// would go to another folder): it is copied in where the library can be written, and refused as
// renamed where it cannot, its folder left as it was.
TEST(DashboardOpenProjectFileTest, AChosenPackageOpensWhereItsCardWouldAndIsCopiedOtherwise) {
    enum class Outcome { opens, copied, refused, refusedAsRenamed };
    struct Case {
        const char* name;
        bool readOnlyLibrary;
        // Places the package in or beside the library and returns it.
        std::function<fs::path(DashboardViewTestGraph&, const fs::path& outside)> place;
        Outcome outcome;
    };
    const auto resident = [](DashboardViewTestGraph& graph, const fs::path&) {
        return graph.addProject("project_resident", "Resident");
    };
    const auto renamed = [](DashboardViewTestGraph& graph, const fs::path&) {
        const fs::path package = graph.library() / "My Launch.mirel";
        fs::rename(graph.addProject("project_resident", "Resident"), package);
        return package;
    };
    const auto outside = [](DashboardViewTestGraph&, const fs::path& folder) {
        const fs::path package = folder / "Shared.mirel";
        fs::create_directories(package / "Assets");
        RepositoryTestLibrary::writeText(
            package / "project.json",
            scene::SceneDocumentCodec().encode(
                RepositoryTestLibrary::document("project_shared", 4, "Shared")));
        return package;
    };
    const std::vector<Case> cases{
        {"library package", false, resident, Outcome::opens},
        {"library package, read-only library", true, resident, Outcome::opens},
        {"outside package", false, outside, Outcome::copied},
        {"outside package, read-only library", true, outside, Outcome::refused},
        {"renamed library package", false, renamed, Outcome::copied},
        {"renamed library package, read-only library", true, renamed, Outcome::refusedAsRenamed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        mirel::testing::TemporaryDirectory elsewhere;
        DashboardViewTestGraph graph;
        const fs::path package = test.place(graph, elsewhere.path());
        if (test.readOnlyLibrary) {
            RepositoryTestLibrary::writeText(graph.library() / ".locks", "x");
        }
        const std::vector<std::string> packageBefore = openFilePackageState(package);
        DashboardView& view = graph.show([package](QWidget*) { return package; });
        DashboardViewModel& model = graph.model();
        const std::vector<std::string> before = openFileEntries(graph.library());

        view.importButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !model.projectActionState().isRunning(); }));
        EXPECT_EQ(openFilePackageState(package), packageBefore);

        switch (test.outcome) {
            case Outcome::opens: {
                // Asked at whatever revision is stored, as the card asks.
                EXPECT_EQ(model.pendingWorkspaceRequest(),
                          (scene::OpenLibraryProjectRequest{"project_resident", std::nullopt}));
                if (!model.pendingWorkspaceRequest()) {
                    break;
                }
                EXPECT_EQ(model.projectActionState(),
                          DashboardViewModel::ProjectActionState::idle());
                // No copy and nothing else written: the library holds what it held.
                EXPECT_EQ(openFileEntries(graph.library()), before);
                // The project changes on disk (the agent saves it) before the request is taken:
                // it opens at its new revision as the card's request does, for viewing in the
                // read-only library, rather than failing as changed.
                RepositoryTestLibrary::writeText(
                    package / "project.json",
                    scene::SceneDocumentCodec().encode(
                        RepositoryTestLibrary::document("project_resident", 1, "Resident")));
                repository::FileProjectRepository repository(graph.library());
                const auto opened =
                    repository.openLibraryProject(*model.pendingWorkspaceRequest(), {});
                EXPECT_EQ(opened.summary.id, "project_resident");
                EXPECT_EQ(opened.summary.revision, 1);
                break;
            }
            case Outcome::copied: {
                EXPECT_EQ(model.pendingWorkspaceRequest(), std::nullopt);
                std::vector<std::string> added;
                for (const std::string& name : openFileEntries(graph.library())) {
                    if (name.ends_with(".mirel") &&
                        std::find(before.begin(), before.end(), name) == before.end()) {
                        added.push_back(name);
                    }
                }
                EXPECT_EQ(added.size(), 1u);
                if (added.size() != 1) {
                    break;
                }
                EXPECT_NE(added.front(), "project_resident.mirel");
                EXPECT_NE(added.front(), "project_shared.mirel");
                const std::string copyID = fs::path(added.front()).stem().string();
                const auto& listed = model.recentProjects();
                EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                        [&](const auto& project) { return project.id == copyID; }));
                break;
            }
            case Outcome::refused:
            case Outcome::refusedAsRenamed: {
                EXPECT_EQ(model.pendingWorkspaceRequest(), std::nullopt);
                const auto& state = model.projectActionState();
                EXPECT_EQ(state.kind, DashboardViewModel::ProjectActionState::Kind::failed);
                if (!state.failure) {
                    break;
                }
                // Only a renamed package of the library is told it was renamed.
                EXPECT_EQ(std::string(DashboardProjectErrorPresentation::description(
                              *state.failure)) == "dashboard.error.renamedLibraryPackage",
                          test.outcome == Outcome::refusedAsRenamed);
                EXPECT_EQ(openFileEntries(graph.library()), before);
                break;
            }
        }
    }
}

// What is given that is no project package at all (a plain file, an ordinary folder, a file
// named like a package) is refused as such, whichever check of the import refuses it, not as a
// project made by a newer Mirel; nothing is added to the library.
TEST(DashboardOpenProjectFileTest, AChosenItemThatIsNoPackageIsToldSo) {
    for (const char* name : {"notes.txt", "Photos", "Fake.mirel"}) {
        SCOPED_TRACE(name);
        mirel::testing::TemporaryDirectory elsewhere;
        const fs::path chosen = elsewhere.path() / name;
        if (std::string_view(name) == "Photos") {
            fs::create_directories(chosen);
        } else {
            RepositoryTestLibrary::writeText(chosen, "x");
        }
        DashboardViewTestGraph graph;
        DashboardView& view = graph.show([chosen](QWidget*) { return chosen; });
        DashboardViewModel& model = graph.model();
        const std::vector<std::string> before = openFileEntries(graph.library());
        view.importButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !model.projectActionState().isRunning(); }));
        const auto& state = model.projectActionState();
        EXPECT_EQ(state.kind, DashboardViewModel::ProjectActionState::Kind::failed);
        if (state.failure) {
            EXPECT_STREQ(DashboardProjectErrorPresentation::description(*state.failure),
                         "dashboard.error.notProjectPackage")
                << state.failure->message;
        }
        EXPECT_EQ(openFileEntries(graph.library()), before);
    }
}

// The chooser is offered only when a project action may start: while a project is being opened
// it does not appear (what it chose would be dropped without a word), also when asked from the
// menu (File › Open Project…) while the dashboard's own button is disabled; afterwards it does.
TEST(DashboardOpenProjectFileTest, TheChooserWaitsForTheActionGate) {
    DashboardViewTestGraph graph;
    graph.addProject("project_resident", "Resident");
    int offered = 0;
    DashboardView& view = graph.show([&offered](QWidget*) -> std::optional<fs::path> {
        ++offered;
        return std::nullopt;
    });
    DashboardViewModel& model = graph.model();
    model.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_resident", std::nullopt});
    const auto askFromMenu = [&view] {
        view.handleDashboardRequest(QStringLiteral("mirel.dashboard.request-open-project"), {});
    };
    view.importButton()->click();
    askFromMenu();
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(model.pendingWorkspaceRequest(),
              (scene::OpenLibraryProjectRequest{"project_resident", std::nullopt}));
    model.consumePendingWorkspaceRequest();
    askFromMenu();
    EXPECT_EQ(offered, 1);
}

// The chooser is modal: an opening or an import that starts while it is open (a second launch
// passing a path) holds back the package then picked, which is copied in once that one has
// ended, never dropped.
TEST(DashboardOpenProjectFileTest, APickMadeWhileAnotherProjectStartedOpeningIsImportedAfterIt) {
    enum class Meanwhile { openingAsked, importRunning };
    for (const Meanwhile meanwhile : {Meanwhile::openingAsked, Meanwhile::importRunning}) {
        SCOPED_TRACE(meanwhile == Meanwhile::openingAsked ? "opening asked" : "import running");
        mirel::testing::TemporaryDirectory elsewhere;
        const auto outsidePackage = [&](const std::string& projectID) {
            const fs::path package = elsewhere.path() / (projectID + ".mirel");
            fs::create_directories(package / "Assets");
            RepositoryTestLibrary::writeText(
                package / "project.json",
                scene::SceneDocumentCodec().encode(
                    RepositoryTestLibrary::document(projectID, 2, "Outside")));
            return package;
        };
        const fs::path picked = outsidePackage("project_picked");
        const fs::path launched = outsidePackage("project_launched");
        DashboardViewTestGraph graph;
        graph.addProject("project_resident", "Resident");
        DashboardViewModel* model = nullptr;
        DashboardView& view = graph.show([&](QWidget*) -> std::optional<fs::path> {
            // What a second launch starts while the chooser is open.
            if (meanwhile == Meanwhile::openingAsked) {
                model->setPendingWorkspaceRequest(
                    scene::OpenLibraryProjectRequest{"project_resident", std::nullopt});
            } else {
                model->importProject(launched, true);
            }
            return picked;
        });
        model = &graph.model();
        // The packages in the library beside the resident one.
        const auto copies = [&] {
            const std::vector<std::string> names = openFileEntries(graph.library());
            return static_cast<std::size_t>(std::count_if(
                       names.begin(), names.end(),
                       [](const std::string& name) { return name.ends_with(".mirel"); })) -
                   1;
        };

        view.importButton()->click();
        const std::size_t launchedCopies = meanwhile == Meanwhile::importRunning ? 1 : 0;
        ASSERT_TRUE(waitUntil([&] { return model->pendingWorkspaceRequest().has_value(); }));
        ASSERT_TRUE(waitUntil([&] { return !model->projectActionState().isRunning(); }));
        // The opening asked for still waits, and nothing of the pick is made meanwhile.
        EXPECT_EQ(copies(), launchedCopies);

        model->consumePendingWorkspaceRequest();
        ASSERT_TRUE(waitUntil([&] { return copies() == launchedCopies + 1; }));
        ASSERT_TRUE(waitUntil([&] { return !model->projectActionState().isRunning(); }));
        EXPECT_EQ(model->projectActionState(), DashboardViewModel::ProjectActionState::idle());
        // The pick was copied in and listed, not opened, as a pick made at rest is.
        EXPECT_EQ(model->pendingWorkspaceRequest(), std::nullopt);
        const auto& listed = model->recentProjects();
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [](const auto& project) { return project.name == "Outside"; }),
                  static_cast<std::ptrdiff_t>(launchedCopies + 1));
    }
}

}  // namespace
}  // namespace mirel::dashboard
