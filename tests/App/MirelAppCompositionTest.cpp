/*
 * Runs a whole application against a temporary home and takes workspace windows through opening,
 * editing, closing and quitting, often with a request placed between single event turns. Packages
 * go in through openFiles() or a pending dashboard request; results are read from the window list,
 * the session model, the open-project registry and the files in the library. Much of the work
 * finishes on later turns, so the tests wait on conditions instead of reading results at once.
 * Shared helpers queue an edit, trigger menu commands or build a window part by part.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include "Mirel/Dashboard/Views/DashboardCard.h"

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/App/Windows/WorkspaceProjectThumbnailWriter.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationPanel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationSidebar.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Preferences/MirelCommandID.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/History/HistoryAssetRetentionStore.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// Reads the document store afresh on each call, so it can serve as a wait condition for a commit,
// an undo or a redo.
double backgroundRed(workspace::WorkspaceSession& session) {
    return scene::SceneBackgroundProjection::settings(session.documentStore().document()).color.red;
}

// Queues a background colour's commit through the session's coordinator, inside its commit
// queue, as an editor of the workspace does; `finished` holds its outcome once it ran.
void queueBackground(workspace::WorkspaceSession& session, double red,
                     std::shared_ptr<std::optional<support::Outcome<void>>> finished) {
    // The queued steps keep this plain pointer, so the session has to live until they have run.
    workspace::WorkspaceSession* target = &session;
    workspace::prepareInTurn(
        session.mutationQueue(), target, {},
        [target, red](std::stop_token) {
            // The request is filled in when this step runs, not when queueBackground() is called,
            // so the expected revision is the one the document has by then. The request ID is
            // derived from it: revision 7 gives "request_background_7".
            scene::UpdateSceneBackgroundRequest request;
            request.projectID = target->projectID();
            request.expectedRevision = target->documentStore().revision();
            request.requestID = "request_background_" + std::to_string(request.expectedRevision);
            request.settings = scene::SceneBackgroundSettings::workspaceDefault();
            request.settings.mode = scene::SceneBackgroundMode::color;
            request.settings.color.red = red;
            // The returned closure does the commit. It copies the request, a local that is gone by
            // the time the closure runs, and takes the coordinator as a pointer.
            repository::WorkspaceMutationCoordinator* coordinator = &target->mutationCoordinator();
            return [coordinator, request] {
                // One constant instance serves all commits. A function-local static is initialized
                // once even if two threads get here together, so it does not matter which thread
                // runs the first commit.
                static const scene::ListGradientPresetsUseCase gradients;
                scene::UpdateSceneBackgroundUseCase(*coordinator, gradients).execute(request);
            };
        },
        [finished] { *finished = support::Outcome<void>::success(); },
        [finished](std::exception_ptr failure) {
            *finished = support::Outcome<void>::failure(failure);
        });
}

// Commits a background colour as an editor of the workspace does, and waits for it.
void commitBackground(workspace::WorkspaceSession& session, double red) {
    // An empty optional means the edit has not ended yet. The callbacks hold their own share of
    // it, so one that comes after the wait below has timed out and this function has returned
    // still writes to live memory.
    auto finished = std::make_shared<std::optional<support::Outcome<void>>>();
    queueBackground(session, red, finished);
    // A failed ASSERT returns from this helper alone; the calling test goes on and has to notice
    // through its own checks of the document.
    ASSERT_TRUE(waitUntil([&] { return finished->has_value(); }));
    (*finished)->get();
}

// History lease files of a package (".history-retention/<lease>.lock" and ".json").
std::vector<std::filesystem::path> retentionFiles(const std::filesystem::path& package) {
    std::vector<std::filesystem::path> files;
    const auto folder = package / repository::HistoryAssetRetentionStore::kFolderName;
    // A package without the folder holds no lease and gives an empty list; the iterator would
    // throw on a missing folder.
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

class MirelAppCompositionTest : public ::testing::Test {
protected:
    // The flag belongs to the class, not to one application, and requestQuit() leaves it set.
    // Without the reset the next test's application would start out as already terminating.
    void TearDown() override { MirelApplicationDelegate::setTerminatingForTesting(false); }

    // The home and the bridge are members, so they are destroyed after the test body and with it
    // after each MirelApp made there, which can still use both while it shuts down.
    testing::TemporaryDesktopHome home;
    MirelMenuCommandBridge bridge;
};

// Takes one project through its whole life in a single application. Each stage leans on the one
// before it: the revision and colour left by the redo are what the reopened window must show, and
// that reopened window is what the quit at the end has to close.
TEST_F(MirelAppCompositionTest, AnImportedProjectIsEditedUndoneRedoneClosedAndReopened) {
    MirelApp app(bridge);
    EXPECT_EQ(app.library().libraryID, "managed-default");
    EXPECT_EQ(app.library().directory, home.library());
    app.launch();
    ASSERT_TRUE(app.dashboardWindow().isVisible());
    EXPECT_EQ(app.dashboardWindow().minimumSize(), QSize(1040, 680));

    // Open a package from outside the library: it is imported as a copy and opened.
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(
        waitUntil([&] { return app.workspaceWindows().size() == 1; }, std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    // The session is waited for separately, since a window in the list does not prove that its
    // session is there yet.
    ASSERT_TRUE(waitUntil([&] { return window->session() != nullptr; }));
    workspace::WorkspaceSession& session = *window->session();
    // The ID is a copy because it is still needed after the window and its session are gone.
    const std::string projectID = session.projectID();
    const std::filesystem::path package = home.library() / (projectID + ".mirel");
    EXPECT_TRUE(std::filesystem::is_directory(package));
    EXPECT_FALSE(app.dashboardWindow().isVisible());
    EXPECT_TRUE(app.openProjectRegistry().isProjectInUse(projectID));
    // Revision and colour before the edit are the baseline: the commit must add exactly one
    // revision, and the undo must bring back this very red.
    const std::int64_t opened = session.documentStore().revision();
    const double originalRed = backgroundRed(session);

    commitBackground(session, 0.25);
    EXPECT_EQ(session.documentStore().revision(), opened + 1);
    EXPECT_DOUBLE_EQ(backgroundRed(session), 0.25);

    // Undo and redo through the window's menu items.
    MirelApplicationDelegate& delegate = app.delegate();
    QAction* undo = delegate.action(*window, "mirel.command.edit.undo");
    QAction* redo = delegate.action(*window, "mirel.command.edit.redo");
    ASSERT_NE(undo, nullptr);
    // The menu state is validated again on each try, because isEnabled() reports what the last
    // validation left and the edit has just made an undo possible.
    ASSERT_TRUE(waitUntil([&] {
        delegate.refreshValidation();
        return undo->isEnabled();
    }));
    undo->trigger();
    // Plain equality is enough: the undo restores a stored value instead of computing one, and
    // 0.25, which the redo brings back, is exact in binary.
    ASSERT_TRUE(waitUntil([&] { return backgroundRed(session) == originalRed; }));
    // The colour can be back in the document while the history is still finishing its step, so the
    // redo also waits until nothing is being processed.
    ASSERT_TRUE(waitUntil([&] {
        delegate.refreshValidation();
        return redo->isEnabled() && !session.historyModel().isProcessing();
    }));
    redo->trigger();
    ASSERT_TRUE(waitUntil([&] { return backgroundRed(session) == 0.25; }));
    ASSERT_TRUE(waitUntil([&] { return !session.historyModel().isProcessing(); }));
    const std::int64_t redone = session.documentStore().revision();
    // Undo and redo move the revision forward, not back. If the project opened at 1, the commit
    // made 2, and the redone state must be above 2 although its colour is the one of revision 2.
    EXPECT_GT(redone, opened + 1);
    EXPECT_FALSE(retentionFiles(package).empty());  // the open history holds its lease

    // Closing the window ends the session: the journal and the retention lease end cleanly and
    // the dashboard comes back.
    window->close();
    // From here on the window and its session may be destroyed, so the checks use the
    // application's own models and the copied ID and path.
    ASSERT_TRUE(waitUntil([&] {
        return app.sessionModel().workspaceSessions().empty() &&
               !app.sessionModel().hasVisibleWorkspaceWindows() &&
               app.dashboardWindow().isVisible();
    }));
    // The registry lets go of the project once its session has ended, so this wait has to come
    // before the look at the lease files, which could otherwise still be there.
    ASSERT_TRUE(waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
    EXPECT_TRUE(retentionFiles(package).empty());

    // Reopen it from the dashboard's list.
    ASSERT_TRUE(waitUntil([&] { return testing::projectCards(app.rootView()).size() == 1; }));
    testing::projectCards(app.rootView()).front()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return app.workspaceWindows().size() == 1 && app.workspaceWindows().front()->session();
        },
        std::chrono::seconds(60)));
    workspace::WorkspaceSession& reopened = *app.workspaceWindows().front()->session();
    EXPECT_EQ(reopened.projectID(), projectID);
    // Closing neither adds a revision nor loses one: the reopened document stands exactly where
    // the redo left it.
    EXPECT_EQ(reopened.documentStore().revision(), redone);
    EXPECT_DOUBLE_EQ(backgroundRed(reopened), 0.25);

    // An approved quit closes the workspace first: its history ends cleanly too.
    app.delegate().setQuitConfirmationForTesting([] { return true; });
    app.delegate().requestQuit();
    // Terminating is reported as soon as requestQuit() returns, while the windows may still need
    // several turns to end.
    EXPECT_TRUE(MirelApplicationDelegate::isTerminating());
    ASSERT_TRUE(waitUntil([&] {
        return app.workspaceWindows().empty() && app.sessionModel().workspaceSessions().empty() &&
               !app.openProjectRegistry().isProjectInUse(projectID);
    }));
    EXPECT_TRUE(retentionFiles(package).empty());
    EXPECT_TRUE(std::filesystem::is_directory(package));
}

// A device move a full disk refuses only as an approved quit closes the window (a drag the close
// lets go) was named by no prompt: the close tells it, and the quit waits for that alert. One the
// prompt named is not told twice.
TEST_F(MirelAppCompositionTest, AMoveAFullDiskRefusesOnlyAsTheQuitClosesTheWindowIsTold) {
    // The alert is looked up among the top-level widgets by object name. It must also be visible,
    // since an alert that has been closed can stay in that list until it is deleted.
    const auto unsavedAlert = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("mirel.alert.unsavedAtClose") &&
                widget->isVisible())
                return qobject_cast<QMessageBox*>(widget);
        // The cast gives both return statements the same type, which a lambda without a declared
        // return type needs.
        return static_cast<QMessageBox*>(nullptr);
    };
    for (const bool namedByThePrompt : {false, true}) {
        SCOPED_TRACE(namedByThePrompt);
        // The quit of the round before left the flag set.
        MirelApplicationDelegate::setTerminatingForTesting(false);
        MirelApp app(bridge);
        app.launch();
        const std::string projectID = namedByThePrompt ? "project_quit_named" : "project_quit_move";
        ASSERT_TRUE(
            app.openFiles({testing::writeProjectPackage(home.root(), projectID, "Quit Move")}));
        ASSERT_TRUE(waitUntil([&] { return app.workspaceWindows().size() == 1; },
                              std::chrono::seconds(60)));
        WorkspaceWindowRoot* window = app.workspaceWindows().front();
        ASSERT_TRUE(waitUntil([&] { return window->session() != nullptr; }));
        auto& model = workspace::WorkspaceDeviceComposition::of(*window->session())->model();
        ASSERT_FALSE(model.devices().empty());
        const std::string id = model.devices().front().id;
        const scene::SceneDeviceTransform base = *model.canonicalTransform(id);
        scene::SceneDeviceTransform moved = base;
        moved.position.x += 0.25;
        // From the first write on, each write fails as on a full disk. This is switched on after
        // the project has opened, because the import writes to the library too and would fail
        // first.
        support::FileOperationFaultInjector::failAlwaysFrom(support::FileOperationStep::write, 0,
                                                            ENOSPC);
        bool open = false;
        if (namedByThePrompt) {
            // Here the move is committed and refused before the quit, so the model already knows
            // of it and the prompt can name it. The wait is for the answer, whichever it is; the
            // model's own flag then shows that the disk was the reason.
            std::optional<bool> saved;
            model.commitTransform(
                id, moved, [&](bool succeeded) { saved = succeeded; }, base);
            ASSERT_TRUE(waitUntil([&] { return saved.has_value(); }));
            ASSERT_TRUE(model.showsTransformTheDiskRefused());
        } else {
            // Imitates a drag still in progress: the first callback says whether it is open, the
            // second lets go and commits the move, and the third drops it without a commit. They
            // capture locals that are destroyed before app, so the test waits for the window to be
            // gone before it leaves this scope.
            open = true;
            model.setCanvasTransformInteraction({[&] { return open; },
                                                 [&] {
                                                     open = false;
                                                     model.commitTransform(id, moved, {}, base);
                                                 },
                                                 [&] { open = false; }});
        }
        app.delegate().setQuitConfirmationForTesting([] { return true; });
        app.delegate().requestQuit();
        if (namedByThePrompt) {
            ASSERT_TRUE(waitUntil([&] { return app.workspaceWindows().empty(); }));
            EXPECT_EQ(unsavedAlert(), nullptr);
        } else {
            // The alert proves that the close let the drag go through the committing callback: the
            // dropping one also clears open, but it has no move that could be refused.
            ASSERT_TRUE(
                waitUntil([&] { return unsavedAlert() != nullptr; }, std::chrono::seconds(60)));
            EXPECT_FALSE(open);
            EXPECT_TRUE(unsavedAlert()->informativeText().contains(QStringLiteral("Quit Move")));
            EXPECT_EQ(unsavedAlert()->windowTitle(),
                      widgets::localized("app.close.unsavedMoveTitle"));
            unsavedAlert()->close();
            // The window list empties after the alert has been closed, which is how the quit is
            // seen to wait for it.
            ASSERT_TRUE(waitUntil([&] { return app.workspaceWindows().empty(); }));
        }
        // The injector is shared by the whole process; left active, it would make the next round's
        // import fail.
        support::FileOperationFaultInjector::clear();
    }
}

// A quit while an imported project's recording is still being copied in lets the copy finish,
// as it lets a save in flight finish: the project is never left without it by a quit.
TEST_F(MirelAppCompositionTest, AQuitFinishesTheCopyAnImportIsStillMaking) {
    namespace fs = std::filesystem;
    const fs::path source = home.root() / "outside" / "Assets" / "recording.mov";
    const fs::path package = home.library() / "imported.mirel";
    const fs::path staging = home.library() / ".staging" / "copying";
    fs::create_directories(source.parent_path());
    fs::create_directories(package / "Assets" / "Backgrounds");
    fs::create_directories(staging);
    // 3 << 20 is 3,145,728 bytes, with "end" 3,145,731. That is enough for more than one block,
    // which is checked below, so the copy can be held in the middle; the different ending shows
    // that the last block arrived too.
    const std::string bytes = std::string(3 << 20, 'r') + "end";
    std::ofstream(source, std::ios::binary) << bytes;
    repository::DeferredImportCopyJob job;
    job.package = package;
    job.staging = staging;
    // The second path is the "outside" folder, two levels above the recording. The hash is
    // computed from the same bytes that were written to the source, so the finished copy matches
    // it.
    job.files.push_back({source, source.parent_path().parent_path(),
                         "Assets/Backgrounds/recording.mov", support::sha256Hex(bytes),
                         repository::StagedFileMismatch::leftOut});

    // The copy holds after its first block until the quit waits for it.
    repository::DeferredImportCopies& copies = repository::DeferredImportCopies::shared();
    // Two one-shot gates put the threads in order. The test goes on once the first block is
    // copied, and the copy goes on once something starts to wait for the copies to be idle, so the
    // application is certain to go in mid-copy.
    std::latch firstBlock(1);
    std::latch quitWaits(1);
    std::atomic<int> blocks = 0;
    copies.observeBlocksForTesting([&] {
        // The old value is compared, so the first block alone is held and later ones pass straight
        // through. The counter is atomic because the copying runs beside the test's thread.
        if (blocks++ == 0) {
            firstBlock.count_down();
            quitWaits.wait();
        }
    });
    copies.observeIdleWaitsForTesting([&] { quitWaits.count_down(); });
    {
        // Nothing asks for a quit here: the end of this block destroys the application, and its
        // destructor is what has to wait for the copy. The wait on firstBlock before that makes
        // sure the copying has begun.
        MirelApp app(bridge);
        copies.start(std::move(job));
        firstBlock.wait();
    }
    // The copies object is shared by the process and outlives this test, while both observers
    // capture its locals by reference, so they have to be taken out again.
    copies.observeBlocksForTesting({});
    copies.observeIdleWaitsForTesting({});

    EXPECT_GT(blocks.load(), 1);
    std::ifstream landed(package / "Assets/Backgrounds/recording.mov", std::ios::binary);
    // The comparison is made inside EXPECT_TRUE, so that a mismatch does not print two strings of
    // three megabytes each.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(landed), {}) == bytes);
    EXPECT_FALSE(fs::exists(staging));
}

// A render is held at its start on a worker thread while the application is destroyed. The
// destructor must ask the render to stop, wait until it has ended, and leave no picture behind; a
// render function called after that must refuse to draw.
TEST_F(MirelAppCompositionTest, AQuitWaitsForTheCardsFilmFrameStillDrawing) {
    // Every film render holds as it starts until the quit waits for it (or the test lets go), as
    // a render busy compiling its shaders when the application goes.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int ended = 0;
        int sawStop = 0;
        bool quitWaits = false;
        bool letGo = false;
    };
    // Shared ownership, because the probes keep using it from worker threads and a render function
    // taken from the application is still called after the application is gone.
    auto hold = std::make_shared<Hold>();
    // On the heap, so that the test picks the moment the application is destroyed while the worker
    // and the checks go on.
    auto app = std::make_unique<MirelApp>(bridge);
    app->setFilmRenderProbeForTesting(
        {[hold](std::stop_token stop) {
             std::unique_lock lock(hold->mutex);
             ++hold->started;
             hold->changed.notify_all();
             // Waiting releases the mutex, so other renders can start and the third probe can set
             // quitWaits. letGo is the test's own way to free a render that the quit did not.
             hold->changed.wait(lock, [&] { return hold->quitWaits || hold->letGo; });
             // Read right after the hold ends. Since the quit's wait is what ends it, the stop is
             // seen here only if it was requested before the application began to wait; the other
             // order would leave sawStop below started.
             hold->sawStop += stop.stop_requested() ? 1 : 0;
         },
         [hold] {
             std::lock_guard lock(hold->mutex);
             ++hold->ended;
         },
         [hold] {
             std::lock_guard lock(hold->mutex);
             hold->quitWaits = true;
             hold->changed.notify_all();
         }});
    app->launch();
    ASSERT_TRUE(app->openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(
        waitUntil([&] { return app->workspaceWindows().size() == 1; }, std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app->workspaceWindows().front();
    ASSERT_TRUE(waitUntil([&] { return window->session() != nullptr; }));
    // ID, revision and thumbnail folder are read now, because the check for a left-over picture
    // comes after the application is destroyed.
    const std::string projectID = window->session()->projectID();
    const std::int64_t revision = window->session()->documentStore().revision();
    const std::filesystem::path thumbnails = app->thumbnailDirectory();

    // A render on a worker, as the card's writer runs it, whose writer never stops it.
    std::atomic<bool> stopped = false;
    // The capture is evaluated on this thread before the worker starts, so the worker owns its
    // render function and never reaches for the application itself.
    std::thread worker([render = app->filmRender(projectID), &stopped] {
        // This stop source is never asked to stop, so a cancellation the worker sees has to come
        // from the application.
        const std::stop_source writer;
        try {
            render(writer.get_token());
        } catch (const support::OperationCancelled&) {
            stopped = true;
        } catch (const scene::ProjectOperationFailure& failure) {
            // The snapshot's reading reports its cancellation as a project failure.
            stopped = failure.code == scene::ProjectOperationFailure::Code::cancelled;
        } catch (...) {
        }
    });
    // Taken while the application exists and called after it is gone.
    const MirelApp::FilmRender late = app->filmRender(projectID);
    // At least one render must have started. Otherwise the application could go with nothing to
    // wait for and the counts below would agree at zero.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(hold->mutex);
        return hold->started > 0;
    }));

    // This call blocks until the held renders have ended, and nothing in the test frees them
    // beforehand: letGo is set further down, after the counts have been read.
    app.reset();
    int started = 0;
    {
        std::lock_guard lock(hold->mutex);
        // Every render had ended, having seen the quit's stop, when the application was gone.
        started = hold->started;
        EXPECT_TRUE(hold->quitWaits);
        EXPECT_EQ(hold->ended, started);
        EXPECT_EQ(hold->sawStop, started);
        // Frees any render still held, so that the join below cannot hang even when one of the
        // checks above has failed.
        hold->letGo = true;
        hold->changed.notify_all();
    }
    // The worker is joined first, so that the flag and the thumbnail folder are read in their
    // final state.
    worker.join();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(
        WorkspaceProjectThumbnailWriter::hasFilmThumbnail(thumbnails, projectID, revision));

    // One asked for afterwards draws nothing and reads nothing of the application.
    EXPECT_THROW(late(std::stop_token()), support::OperationCancelled);
    std::lock_guard lock(hold->mutex);
    // The late call must be refused before it reaches the start probe, so the count is the one
    // read when the application went.
    EXPECT_EQ(hold->started, started);
}

// The dashboard answers a close in one of two ways. With no workspace window it is minimized, so
// that something stays in the task bar; with one open it is hidden, and it comes back once that
// last workspace window has closed.
TEST_F(MirelAppCompositionTest, ClosingTheDashboardNeverLeavesTheApplicationWithoutAWindow) {
    MirelApp app(bridge);
    app.launch();
    DashboardWindow& dashboard = app.dashboardWindow();
    // Showing the dashboard starts the agent provider check and the plugin setup once.
    agent::AgentProviderModel& agents = app.agentProviderModel();
    // A result and a failure both count as the end of the check, so the test does not depend on
    // what is installed on the machine.
    EXPECT_TRUE(
        waitUntil([&] { return agents.result() || agents.hasProviderInspectionFailure(); }));
    EXPECT_TRUE(waitUntil([&] { return agents.pluginResult() || agents.pluginFailure(); }));
    dashboard.close();  // no workspace window: it goes to the task bar, not away
    EXPECT_TRUE(dashboard.isVisible());
    EXPECT_TRUE(waitUntil([&] { return dashboard.isMinimized(); }));

    // Brings the window back from the minimized state, so the second half starts from a plain
    // visible dashboard.
    dashboard.showNormal();
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().hasVisibleWorkspaceWindows(); },
                          std::chrono::seconds(60)));
    // Opening the workspace window has hidden the dashboard, so it is shown again to have
    // something to close.
    app.sessionModel().showDashboardWindow();
    dashboard.close();  // with a workspace window open it is hidden
    EXPECT_FALSE(dashboard.isVisible());
    EXPECT_FALSE(app.sessionModel().isDashboardPresented());

    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    const std::string projectID = window->windowID()->projectID;
    window->close();
    // It must come back both visible and not minimized: a minimized window still counts as visible
    // in Qt, as the first half of the test relies on.
    ASSERT_TRUE(waitUntil([&] {
        return dashboard.isVisible() && !dashboard.isMinimized() &&
               app.sessionModel().workspaceSessions().empty();
    }));
    ASSERT_TRUE(waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
}

// A workspace window is put together over several turns; when it first shows, its inspector page
// and its canvas area are there, and neither was made while the window was still hidden.
TEST_F(MirelAppCompositionTest, AWorkspaceWindowShowsWithItsInspectorPageAndCanvas) {
    MirelApp app(bridge);
    app.launch();
    struct Shown {
        bool built = false;
        bool hasCanvas = false;
        bool hasInspectorPage = false;
        // Widgets whose updates stay off (a layout pass run ahead of the show must not leave
        // any so).
        QStringList withoutUpdates;
    };
    Shown shown;
    // Connected before the file is opened, so the signal cannot be missed. The state is recorded
    // inside the slot because it shows what exists at the moment of the show; read later, parts
    // built on following turns would hide a late one.
    QObject::connect(
        &app, &MirelApp::workspaceWindowOpened, &app, [&shown](WorkspaceWindowRoot* window) {
            workspace::WorkspaceView* view = window->workspaceView();
            // A fatal failure returns from this slot alone. shown.built then stays false, and the
            // wait for it below fails the test.
            ASSERT_NE(view, nullptr);
            workspace::WorkspaceInspectorHost& inspector = view->editorStage().inspectorHost();
            shown = {true,
                     view->editorStage().canvas() != nullptr,
                     inspector.sectionContent(inspector.selectedDestination()) != nullptr,
                     {}};
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                // Hidden widgets and nested windows are left out. In Qt a widget with updates
                // turned off turns them off for its visible children as well, so one such
                // container can put several names in the list.
                if (!widget->isVisible() || widget->isWindow()) {
                    continue;
                }
                if (!widget->updatesEnabled()) {
                    shown.withoutUpdates << widget->objectName();
                }
            }
        });
    // The widgets of a workspace window whose first resize came once the window was visible
    // (in its show), until it had shown.
    struct FirstResizes : QObject {
        QSet<QObject*> seen;
        QStringList inShow;
        bool watching = true;
        bool eventFilter(QObject* watched, QEvent* event) override {
            // Installed on the application, the filter sees the events of every widget, so it
            // sorts out the ones it wants: resizes of widgets inside a workspace window, not of
            // the window itself, and for each widget just the first.
            if (watching && event->type() == QEvent::Resize && watched->isWidgetType()) {
                auto* widget = static_cast<QWidget*>(watched);
                auto* root = qobject_cast<WorkspaceWindowRoot*>(widget->window());
                if (root != nullptr && widget != root && !seen.contains(watched)) {
                    seen.insert(watched);
                    // The widget is marked as seen either way, but listed only when its window was
                    // already visible. One resized while hidden and again during the show is
                    // therefore not reported.
                    if (root->isVisible()) {
                        inShow << widget->metaObject()->className();
                    }
                }
            }
            // False lets the event go on to its widget; the filter only watches.
            return false;
        }
    };
    FirstResizes firstResizes;
    qApp->installEventFilter(&firstResizes);
    // Watching ends with the first show, so that resizes from later turns are not taken for part
    // of it.
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app,
                     [&firstResizes] { firstResizes.watching = false; });
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(
        waitUntil([&] { return app.workspaceWindows().size() == 1; }, std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    // Put together over turns: no canvas before the window shows (nor a view before its last
    // part is built).
    if (!window->isVisible()) {
        // There is no view until its last part is placed. If the wait above has already run as far
        // as the show, this check is passed over, since a canvas is then expected.
        if (workspace::WorkspaceView* view = window->workspaceView()) {
            EXPECT_EQ(view->editorStage().canvas(), nullptr);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return shown.built; }));
    qApp->removeEventFilter(&firstResizes);
    EXPECT_TRUE(shown.hasCanvas);
    EXPECT_TRUE(shown.hasInspectorPage);
    EXPECT_TRUE(shown.withoutUpdates.isEmpty()) << shown.withoutUpdates.join(", ").toStdString();
    // Every widget of the window had its first resize (which lays out its texts) on a turn
    // before the show, not in it.
    EXPECT_TRUE(firstResizes.inShow.isEmpty()) << firstResizes.inShow.join(", ").toStdString();
    EXPECT_TRUE(window->isVisible());
    // It opens with the canvas focused, not a toolbar button that would take Space (Play).
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    // focusWidget() is null while no window of the application is active, hence the wait for
    // activation just before it.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(qobject_cast<canvas::WorkspaceCanvasView*>(focused), nullptr)
        << focused->metaObject()->className();
}

// The driver probe is held back on purpose. The window gets as far as it can without the answer
// and stays hidden, and it shows with its canvas as soon as the probe is released.
TEST_F(MirelAppCompositionTest, AWindowOpenedWhileTheDriverIsProbedShowsOnceTheProbeAnswers) {
    MirelApp app(bridge);
    // A probe that answers only when released, as a slow driver load on a busy machine.
    struct HeldProbe {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        void release() {
            std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
        ~HeldProbe() { release(); }
    };
    auto held = std::make_shared<HeldProbe>();
    // Replaced before launch(), so that no real probe can run first. The flag is checked as part
    // of the wait, so a release that comes before the probe has begun to wait is not lost.
    app.setRenderingProbeForTesting([held] {
        std::unique_lock lock(held->mutex);
        held->changed.wait(lock, [&] { return held->released; });
        return true;
    });
    app.launch();
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(
        waitUntil([&] { return app.workspaceWindows().size() == 1; }, std::chrono::seconds(60)));
    WorkspaceWindowRoot* window = app.workspaceWindows().front();
    // Waits for what can be finished without the answer: the view placed, the native window
    // created and the inspector page made. What then keeps the window hidden is the probe, not
    // unfinished building.
    ASSERT_TRUE(waitUntil([&] {
        workspace::WorkspaceView* view = window->workspaceView();
        return view != nullptr && window->testAttribute(Qt::WA_WState_Created) &&
               view->editorStage().inspectorHost().sectionContent(
                   view->editorStage().inspectorHost().selectedDestination()) != nullptr;
    }));
    // The steps that remain run, and the window thread keeps turning, but the window waits for
    // the probe's answer instead of the window thread waiting for the probe.
    testing::pumpEvents(12);
    EXPECT_FALSE(window->isVisible());
    // The canvas is missing as well, so it is its making, and not merely the show, that waits for
    // the probe.
    EXPECT_EQ(window->workspaceView()->editorStage().canvas(), nullptr);

    held->release();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
    EXPECT_NE(window->workspaceView()->editorStage().canvas(), nullptr);
    // With its canvas focused, as a window that did not wait.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(qobject_cast<canvas::WorkspaceCanvasView*>(focused), nullptr)
        << focused->metaObject()->className();
}

TEST_F(MirelAppCompositionTest, AWindowClosedWhileItIsPutTogetherIsNeverShownAndEndsItsSession) {
    MirelApp app(bridge);
    app.launch();
    int shown = 0;
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app, [&] { ++shown; });
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    // One batch of events at a time, so that the window is caught before its view's first part.
    QElapsedTimer waited;
    waited.start();
    // The loop turns the events itself to stop at the first turn that lists the window, and
    // therefore needs a time limit of its own, in milliseconds.
    while (app.workspaceWindows().empty() && waited.elapsed() < 60'000) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(app.workspaceWindows().size(), 1u);
    // A QPointer turns null when its object is destroyed, so the test can wait for the end of the
    // window without touching a dangling pointer.
    QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
    // Proves that the window was caught in the middle of its building; without parts left this
    // would be an ordinary close.
    ASSERT_GT(window->viewPartsLeft(), 0u);
    const std::string projectID = window->windowID()->projectID;
    window->close();
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
    EXPECT_TRUE(app.workspaceWindows().empty());
    // Nothing left of its opening runs later.
    testing::pumpEvents(12);
    EXPECT_TRUE(app.workspaceWindows().empty());
    EXPECT_EQ(shown, 0);
}

// A window closed on each of the turns between its canvas area and its show (its accessible
// descriptions, its widgets' first resize, its menu bar's and toolbar's first drawing) is never
// shown, and its session ends and gives its project back.
TEST_F(MirelAppCompositionTest, AWindowClosedOnEachTurnBeforeItsShowIsNeverShown) {
    MirelApp app(bridge);
    app.launch();
    int shown = 0;
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app, [&] { ++shown; });
    // Round 0 closes on the very turn that made the canvas, round 3 three batches of events later.
    // Each round opens a package of its own, so no round meets a project left by another.
    for (int turnsAfterCanvas = 0; turnsAfterCanvas < 4; ++turnsAfterCanvas) {
        SCOPED_TRACE(turnsAfterCanvas);
        const std::string name = "project_before_show_" + std::to_string(turnsAfterCanvas);
        ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), name, name)}));
        ASSERT_TRUE(waitUntil([&] { return app.workspaceWindows().size() == 1; },
                              std::chrono::seconds(60)));
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        const std::string projectID = window->windowID()->projectID;
        // One batch of events at a time from the turn its canvas area was made.
        QElapsedTimer waited;
        waited.start();
        // It dereferences the window, so callers have to test the QPointer first, as the loop
        // below does.
        const auto hasCanvas = [&] {
            workspace::WorkspaceView* view = window->workspaceView();
            return view != nullptr && view->editorStage().canvas() != nullptr;
        };
        // The loop also ends when the window has shown, since the turns this test is about would
        // then be past.
        while (window && !hasCanvas() && shown == 0 && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(window && hasCanvas());
        for (int turn = 0; turn < turnsAfterCanvas && shown == 0; ++turn) {
            QCoreApplication::processEvents();
        }
        // Makes sure the close really falls before the show. If the opening ever took fewer turns,
        // this would fail instead of quietly testing a visible window.
        ASSERT_EQ(shown, 0);
        ASSERT_FALSE(window->isVisible());
        window->close();
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
        EXPECT_TRUE(
            waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
        testing::pumpEvents(12);
        EXPECT_TRUE(app.workspaceWindows().empty());
        EXPECT_EQ(shown, 0);
    }
}

// Every scene and view command of a window's menus, as its keys trigger them.
void triggerWindowCommands(MirelApp& app, const QPointer<WorkspaceWindowRoot>& window) {
    using dashboard::MirelCommandID;
    for (const MirelCommandID id : dashboard::allMirelCommandIDs()) {
        // In the switch, continue moves on to the next command while break merely leaves the
        // switch, so the listed commands are skipped and the others go on to be triggered.
        // Project, settings and shortcut commands are not scene or view commands, and the effect
        // of a paste would depend on the clipboard.
        switch (id) {
            case MirelCommandID::newProject:
            case MirelCommandID::openProject:
            case MirelCommandID::searchProjects:
            case MirelCommandID::settings:
            case MirelCommandID::removeProject:
            case MirelCommandID::showKeyboardShortcuts:
            case MirelCommandID::paste:
                continue;
            default:
                break;
        }
        // Checked for each command, because an earlier one may have led to the end of the window.
        if (!window) {
            return;
        }
        // Validated again before each command, since the one before may have changed what is
        // possible. An action that is missing or disabled is passed over, as its key would do
        // nothing.
        app.delegate().refreshValidation();
        QAction* action =
            app.delegate().action(*window, "mirel.command." + std::string(dashboard::toString(id)));
        if (action != nullptr && action->isEnabled()) {
            action->trigger();
        }
    }
}

// An edit, the menus' commands, a language switch and the close arrive on each turn of a
// window's opening, and of its close: nothing crashes, the edit is saved, the project is given
// back, and no part of the window runs after it.
TEST_F(MirelAppCompositionTest, ActionsOnEachTurnOfAnOpeningAndAClose) {
    MirelApp app(bridge);
    app.launch();
    int shown = 0;
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app, [&] { ++shown; });
    const auto switchLanguage = [] {
        widgets::Localization& localization = widgets::Localization::shared();
        localization.setLanguage(localization.language() == widgets::InterfaceLanguage::english
                                     ? widgets::InterfaceLanguage::simplifiedChinese
                                     : widgets::InterfaceLanguage::english);
    };
    // Even rounds close the window while it opens, odd ones after it has shown, each after turns /
    // 2 further batches of events. Round 6 closes three batches after the window was listed, and
    // round 7 three batches after its show.
    for (int turns = 0; turns < 24; ++turns) {
        SCOPED_TRACE(turns);
        const std::string name = "project_turn_" + std::to_string(turns);
        ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), name, name)}));
        QElapsedTimer waited;
        waited.start();
        while (app.workspaceWindows().empty() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(app.workspaceWindows().size(), 1u);
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        const std::string projectID = window->windowID()->projectID;
        const bool closesWhileOpening = turns % 2 == 0;
        // The counter runs over all rounds, so each round compares it with its own starting value.
        const int before = shown;
        if (!closesWhileOpening) {
            ASSERT_TRUE(waitUntil([&] { return shown > before; }));
        }
        for (int turn = 0; turn < turns / 2; ++turn) {
            QCoreApplication::processEvents();
        }
        workspace::WorkspaceSession* session = window->session();
        ASSERT_NE(session, nullptr);
        auto edited = std::make_shared<std::optional<support::Outcome<void>>>();
        // Queued but not waited for: the edit may still be on its way when the commands and the
        // close arrive, and the close has to let it finish.
        queueBackground(*session, 0.375, edited);
        switchLanguage();
        triggerWindowCommands(app, window);
        window->close();
        // Then on each turn of the close.
        for (int turn = 0; turn < 6 && window; ++turn) {
            // The window may be destroyed during any of these batches. The loop condition and the
            // helper both test the QPointer, so nothing is sent to a window that is gone.
            QCoreApplication::processEvents();
            switchLanguage();
            triggerWindowCommands(app, window);
        }
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
        ASSERT_TRUE(
            waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
        // A value says that the edit ended, whether well or badly; that it was saved is shown by
        // the file below.
        ASSERT_TRUE(edited->has_value());
        EXPECT_TRUE(waitUntil([&] { return app.sessionModel().workspaceSessions().empty(); }));
        // Read from disk, since the session is gone by now. 0.375 is three eighths and exact in
        // binary, so it can be looked for as plain text without concern for rounded digits.
        std::ifstream document(home.library() / (projectID + ".mirel") / "project.json");
        const std::string text((std::istreambuf_iterator<char>(document)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("0.375"), std::string::npos);
        // A window closed while it opens must never have shown, and one closed later must have
        // shown exactly once.
        EXPECT_EQ(shown, closesWhileOpening ? before : before + 1);
    }
    testing::pumpEvents(12);
    EXPECT_TRUE(app.workspaceWindows().empty());
    // The rounds toggle the shared language a varying number of times, so it is set outright and
    // not toggled back.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// The application quits on each turn of a window's opening: the edit made meanwhile is saved and
// the project given back.
TEST_F(MirelAppCompositionTest, QuittingOnEachTurnOfAnOpening) {
    for (int turns = 0; turns < 16; turns += 1) {
        SCOPED_TRACE(turns);
        // Each round builds a new application on the same home, and the quit of the round before
        // has left the class-wide flag set.
        MirelApplicationDelegate::setTerminatingForTesting(false);
        MirelApp app(bridge);
        app.launch();
        const std::string name = "project_quit_" + std::to_string(turns);
        ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), name, name)}));
        QElapsedTimer waited;
        waited.start();
        while (app.workspaceWindows().empty() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(app.workspaceWindows().size(), 1u);
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        const std::string projectID = window->windowID()->projectID;
        // Counted from the turn the window was listed: round 0 quits at once, round 15 after
        // fifteen more batches of events, so the quit meets the opening at different stages.
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        auto edited = std::make_shared<std::optional<support::Outcome<void>>>();
        // The edit is still queued when the quit comes, so the quit has to carry it through and
        // not just close the window.
        queueBackground(*window->session(), 0.375, edited);
        app.delegate().setQuitConfirmationForTesting([] { return true; });
        app.delegate().requestQuit();
        // The three ends are waited for together, since window, session and registry entry may go
        // on different turns.
        ASSERT_TRUE(waitUntil([&] {
            return window.isNull() && app.sessionModel().workspaceSessions().empty() &&
                   !app.openProjectRegistry().isProjectInUse(projectID);
        }));
        ASSERT_TRUE(edited->has_value());
        std::ifstream document(home.library() / (projectID + ".mirel") / "project.json");
        const std::string text((std::istreambuf_iterator<char>(document)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("0.375"), std::string::npos);
        // Lets events that are still queued run while the application exists, so that a step left
        // over from the opening would show itself here.
        testing::pumpEvents(4);
    }
}

// The application quits on each turn of a window's close: the edit made before it is saved and
// the project given back.
TEST_F(MirelAppCompositionTest, QuittingOnEachTurnOfAClose) {
    for (int turns = 0; turns < 6; ++turns) {
        SCOPED_TRACE(turns);
        MirelApplicationDelegate::setTerminatingForTesting(false);
        MirelApp app(bridge);
        app.launch();
        const std::string name = "project_quit_close_" + std::to_string(turns);
        ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), name, name)}));
        // Unlike the test above, the window has fully shown before anything happens, so the turns
        // counted here belong to its close alone.
        ASSERT_TRUE(waitUntil([&] { return app.sessionModel().hasVisibleWorkspaceWindows(); },
                              std::chrono::seconds(60)));
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        const std::string projectID = window->windowID()->projectID;
        auto edited = std::make_shared<std::optional<support::Outcome<void>>>();
        // Edit, close and quit follow in this order, so the quit may find the edit still queued,
        // the session ending or the window already gone. The saved file has to be the same in each
        // case.
        queueBackground(*window->session(), 0.375, edited);
        window->close();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        app.delegate().setQuitConfirmationForTesting([] { return true; });
        app.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] {
            return window.isNull() && app.sessionModel().workspaceSessions().empty() &&
                   !app.openProjectRegistry().isProjectInUse(projectID);
        }));
        ASSERT_TRUE(edited->has_value());
        std::ifstream document(home.library() / (projectID + ".mirel") / "project.json");
        const std::string text((std::istreambuf_iterator<char>(document)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("0.375"), std::string::npos);
        testing::pumpEvents(4);
    }
}

// The project opened again while its window is put together: the window shows whole, once, with
// its canvas focused.
TEST_F(MirelAppCompositionTest, OpeningAgainWhileTheWindowIsPutTogether) {
    MirelApp app(bridge);
    app.launch();
    // The first opening is there just to import the package. The rounds below then reopen the
    // project from the library by its ID, which works once the registry has let go of it.
    ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), "project_tour", "Tour")}));
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().hasVisibleWorkspaceWindows(); },
                          std::chrono::seconds(60)));
    const std::string projectID = app.workspaceWindows().front()->windowID()->projectID;
    app.workspaceWindows().front()->close();
    ASSERT_TRUE(waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
    for (int turns = 0; turns < 12; ++turns) {
        SCOPED_TRACE(turns);
        int shown = 0;
        // The connection is made and dropped within the round, because the slot captures this
        // round's counter by reference and must not run after the counter is gone.
        const auto counted =
            QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app, [&] { ++shown; });
        app.dashboardModel().setPendingWorkspaceRequest(
            scene::OpenLibraryProjectRequest{projectID, std::nullopt});
        QElapsedTimer waited;
        waited.start();
        while (app.workspaceWindows().empty() && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(app.workspaceWindows().size(), 1u);
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        // The second request for the same window, arriving after a different number of batches in
        // each round. It builds the parts that are left before it returns, which is why the next
        // checks need no wait.
        app.openWorkspaceWindow(*window->windowID());
        // Shown at once: with its whole view.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->viewPartsLeft(), 0u);
        EXPECT_NE(window->workspaceView(), nullptr);
        // The signal may come on a later turn than the show, so it is waited for. The extra turns
        // after it give a second announcement the chance to appear before the count is checked.
        ASSERT_TRUE(waitUntil([&] { return shown > 0; }));
        testing::pumpEvents(4);
        EXPECT_EQ(shown, 1);
        ASSERT_NE(window->workspaceView(), nullptr);
        EXPECT_NE(window->workspaceView()->editorStage().canvas(), nullptr);
        // One view in the window shows that the steps scheduled for the slow opening did not build
        // another on top of the one finished early.
        EXPECT_EQ(window->findChildren<workspace::WorkspaceView*>().size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(qobject_cast<canvas::WorkspaceCanvasView*>(focused), nullptr)
            << focused->metaObject()->className();
        QObject::disconnect(counted);
        window->close();
        ASSERT_TRUE(
            waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
        ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    }
}

// Caught while its inspector page is half built, a window is asked for its controls (its Tab
// chain, its accessibility tree) and then closed, or given every menu command and then shown:
// the page ends whole when shown, and nothing of a closed one runs after it.
TEST_F(MirelAppCompositionTest, AWindowWithItsInspectorPageHalfBuilt) {
    MirelApp app(bridge);
    app.launch();
    int shown = 0;
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app, [&] { ++shown; });
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes);
        const std::string name = closes ? "project_half_closed" : "project_half_shown";
        ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), name, name)}));
        // Returns the inspector host while its page exists with parts still to come, and null
        // before there is a window or a view, or once the page is complete. That makes it both the
        // loop condition and the way to the host.
        const auto halfBuilt = [&]() -> workspace::WorkspaceInspectorHost* {
            if (app.workspaceWindows().empty()) {
                return nullptr;
            }
            workspace::WorkspaceView* view = app.workspaceWindows().front()->workspaceView();
            if (view == nullptr) {
                return nullptr;
            }
            workspace::WorkspaceInspectorHost& host = view->editorStage().inspectorHost();
            return host.sectionContent(host.selectedDestination()) != nullptr &&
                           host.contentPartsLeft() > 0
                       ? &host
                       : nullptr;
        };
        // One batch of events at a time, so that the page is caught between its parts.
        QElapsedTimer waited;
        waited.start();
        while (halfBuilt() == nullptr && shown == 0 && waited.elapsed() < 60'000) {
            QCoreApplication::processEvents();
        }
        workspace::WorkspaceInspectorHost* host = halfBuilt();
        ASSERT_NE(host, nullptr);
        QPointer<WorkspaceWindowRoot> window = app.workspaceWindows().front();
        EXPECT_FALSE(window->isVisible());
        const std::string projectID = window->windowID()->projectID;
        if (closes) {
            // Qt's focus chain is a ring, so the walk ends when it is back at the window. The
            // limit turns a chain that never returns there into a failure instead of an endless
            // loop.
            int chained = 0;
            for (QWidget* widget = window->nextInFocusChain(); widget != window.data();
                 widget = widget->nextInFocusChain()) {
                ASSERT_LT(++chained, 100'000);
            }
            int accessible = 0;
            // Walks the accessibility tree with a stack of its own instead of recursion. A child
            // may come back null and is skipped, and each name is asked for because that reaches
            // into the half-built widgets.
            std::vector<QAccessibleInterface*> pending{
                QAccessible::queryAccessibleInterface(window.data())};
            while (!pending.empty()) {
                QAccessibleInterface* next = pending.back();
                pending.pop_back();
                if (next == nullptr) {
                    continue;
                }
                ++accessible;
                (void)next->text(QAccessible::Name);
                for (int child = 0; child < next->childCount(); ++child) {
                    pending.push_back(next->child(child));
                }
            }
            EXPECT_GT(accessible, 0);
            window->close();
            ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
            EXPECT_TRUE(
                waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
            testing::pumpEvents(12);
            EXPECT_TRUE(app.workspaceWindows().empty());
            // The closing case runs first, so the counter is still at zero here and the second
            // case can expect exactly one.
            EXPECT_EQ(shown, 0);
        } else {
            // Unlike the closing case, this one sends the commands to a window that is still
            // hidden. It must survive them and then go on to show by itself.
            triggerWindowCommands(app, window);
            ASSERT_TRUE(window);
            ASSERT_TRUE(waitUntil([&] { return shown == 1; }));
            ASSERT_NE(window->workspaceView(), nullptr);
            workspace::WorkspaceInspectorHost& shownHost =
                window->workspaceView()->editorStage().inspectorHost();
            EXPECT_EQ(shownHost.contentPartsLeft(), 0u);
            // The commands chose other pages: the half-built one is whole once chosen again.
            window->workspaceView()->editorStage().setSelectedInspector(
                workspace::WorkspaceInspectorDestination::camera);
            // Checked with no event turn in between: choosing the page has to complete it at once,
            // not on later turns.
            EXPECT_EQ(shownHost.contentPartsLeft(), 0u);
            EXPECT_NE(shownHost.sectionContent(workspace::WorkspaceInspectorDestination::camera),
                      nullptr);
            window->close();
            ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
        }
    }
}

// Two projects opened at once: both windows show whole, the last with its canvas focused.
TEST_F(MirelAppCompositionTest, TwoWindowsOpenedAtOnceShowWhole) {
    MirelApp app(bridge);
    app.launch();
    std::vector<WorkspaceWindowRoot*> opened;
    // Windows are added in the order they show, so the last entry is the one expected to end up
    // active.
    QObject::connect(&app, &MirelApp::workspaceWindowOpened, &app,
                     [&](WorkspaceWindowRoot* window) { opened.push_back(window); });
    ASSERT_TRUE(
        app.openFiles({testing::writeProjectPackage(home.root(), "project_first", "First"),
                       testing::writeProjectPackage(home.root(), "project_second", "Second")}));
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, std::chrono::seconds(60)));
    for (WorkspaceWindowRoot* window : opened) {
        ASSERT_NE(window->workspaceView(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->workspaceView()->editorStage().canvas(), nullptr);
        // Two openings that run side by side must not put a part into the wrong window, so each
        // has to hold exactly one view.
        EXPECT_EQ(window->findChildren<workspace::WorkspaceView*>().size(), 1u);
    }
    ASSERT_TRUE(waitUntil([&] { return opened.back()->isActiveWindow(); }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_NE(qobject_cast<canvas::WorkspaceCanvasView*>(focused), nullptr)
        << focused->metaObject()->className();
    // Both closed on one turn.
    for (WorkspaceWindowRoot* window : app.workspaceWindows()) {
        // No events are turned between the two closes, so both sessions are ending at the same
        // time.
        window->close();
    }
    ASSERT_TRUE(waitUntil([&] {
        return app.workspaceWindows().empty() && app.sessionModel().workspaceSessions().empty();
    }));
}

// The project is opened again from its card on each turn of its window's close: it opens in a
// window of its own with a live session, and closing that gives the project back.
TEST_F(MirelAppCompositionTest, OpeningAgainOnEachTurnOfAClose) {
    MirelApp app(bridge);
    app.launch();
    ASSERT_TRUE(app.openFiles(
        {testing::writeProjectPackage(home.root(), "project_launch_film", "Launch Film")}));
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().hasVisibleWorkspaceWindows(); },
                          std::chrono::seconds(60)));
    const std::string projectID = app.workspaceWindows().front()->windowID()->projectID;
    // The rounds are chained: the window left open by one round is the one that the next closes,
    // so a fault in the hand-over would carry on into the following rounds.
    for (int turns = 0; turns < 8; ++turns) {
        SCOPED_TRACE(turns);
        ASSERT_EQ(app.workspaceWindows().size(), 1u);
        QPointer<WorkspaceWindowRoot> first = app.workspaceWindows().front();
        ASSERT_TRUE(waitUntil([&] { return first->isVisible(); }));
        first->close();
        for (int turn = 0; turn < turns; ++turn) {
            QCoreApplication::processEvents();
        }
        // The project may still be held by the closing session at this point. The request has to
        // lead to a new window all the same, instead of being lost or answered with the old one.
        app.dashboardModel().setPendingWorkspaceRequest(
            scene::OpenLibraryProjectRequest{projectID, std::nullopt});
        // The old window must be gone and the new one complete, with no opening under way. Without
        // the first condition the closing window could itself be taken for the new one.
        ASSERT_TRUE(waitUntil(
            [&] {
                return first.isNull() && app.workspaceWindows().size() == 1 &&
                       app.workspaceWindows().front()->isVisible() &&
                       app.workspaceWindows().front()->workspaceView() != nullptr &&
                       !app.sessionModel().isOpeningWorkspace();
            },
            std::chrono::seconds(60)));
        testing::pumpEvents(4);
        WorkspaceWindowRoot* second = app.workspaceWindows().front();
        EXPECT_NE(second->session(), nullptr);
        // The old session's late end must not give back the project on behalf of the new one, and
        // a single session must be left.
        EXPECT_TRUE(app.openProjectRegistry().isProjectInUse(projectID));
        EXPECT_EQ(app.sessionModel().workspaceSessions().size(), 1u);
    }
    app.workspaceWindows().front()->close();
    ASSERT_TRUE(waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
}

// The style is chosen in one application and read in a second one built on the same home, so the
// sole way from one to the other is what was stored.
TEST_F(MirelAppCompositionTest, TheToolbarLabelStyleIsOneChoiceKeptAcrossRuns) {
    const auto package = testing::writeProjectPackage(home.root(), "project_tour", "Tour");
    {
        MirelApp app(bridge);
        app.launch();
        ASSERT_TRUE(app.openFiles({package}));
        ASSERT_TRUE(waitUntil(
            [&] {
                return !app.workspaceWindows().empty() &&
                       app.workspaceWindows().front()->workspaceView();
            },
            std::chrono::seconds(60)));
        workspace::WorkspaceView* view = app.workspaceWindows().front()->workspaceView();
        EXPECT_EQ(view->toolbar().labelStyle(), workspace::WorkspaceToolbarLabelStyle::iconOnly);
        // Emits the signal the view sends when a style is chosen. The toolbar is read on the next
        // statement, so the new style has to be applied without an event turn.
        Q_EMIT view->toolbarLabelStyleChosen(workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
        EXPECT_EQ(view->toolbar().labelStyle(),
                  workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
        const std::string projectID = app.workspaceWindows().front()->windowID()->projectID;
        app.workspaceWindows().front()->close();
        // The project has to be given back before this block ends and destroys the first
        // application, so that the second can open it.
        ASSERT_TRUE(
            waitUntil([&] { return !app.openProjectRegistry().isProjectInUse(projectID); }));
    }
    MirelApp relaunched(bridge);
    relaunched.launch();
    ASSERT_TRUE(
        waitUntil([&] { return testing::projectCards(relaunched.rootView()).size() == 1; }));
    testing::projectCards(relaunched.rootView()).front()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return !relaunched.workspaceWindows().empty() &&
                   relaunched.workspaceWindows().front()->workspaceView();
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(relaunched.workspaceWindows().front()->workspaceView()->toolbar().labelStyle(),
              workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
    const std::string projectID = relaunched.workspaceWindows().front()->windowID()->projectID;
    relaunched.workspaceWindows().front()->close();
    ASSERT_TRUE(
        waitUntil([&] { return !relaunched.openProjectRegistry().isProjectInUse(projectID); }));
}

// A style chosen in one window while another is put together reaches that one too, whose view
// read the style before it was placed.
TEST_F(MirelAppCompositionTest, TheToolbarLabelStyleReachesAWindowPutTogetherMeanwhile) {
    MirelApp app(bridge);
    app.launch();
    ASSERT_TRUE(app.openFiles({testing::writeProjectPackage(home.root(), "project_tour", "Tour")}));
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().hasVisibleWorkspaceWindows(); },
                          std::chrono::seconds(60)));
    WorkspaceWindowRoot* shown = app.workspaceWindows().front();
    ASSERT_TRUE(
        app.openFiles({testing::writeProjectPackage(home.root(), "project_second", "Second")}));
    QElapsedTimer waited;
    waited.start();
    while (app.workspaceWindows().size() < 2 && waited.elapsed() < 60'000) {
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(app.workspaceWindows().size(), 2u);
    // The order of the window list is not relied on: the window being put together is the one that
    // is not the shown one.
    QPointer<WorkspaceWindowRoot> opening = app.workspaceWindows().front() == shown
                                                ? app.workspaceWindows().back()
                                                : app.workspaceWindows().front();
    // Its view made and prepared, not yet placed.
    ASSERT_GT(opening->viewPartsLeft(), 1u);
    // Parts are built by hand and no events are turned, so the opening cannot go on by itself. It
    // stops with one part left, the one that places the view.
    while (opening->viewPartsLeft() > 1) {
        opening->buildNextViewPart();
    }
    ASSERT_EQ(opening->workspaceView(), nullptr);
    // The style changes in exactly the gap where the second view has already read the old one and
    // is not yet reachable as workspaceView(). It has to be brought up to date when it is placed.
    Q_EMIT shown->workspaceView()->toolbarLabelStyleChosen(
        workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
    ASSERT_TRUE(waitUntil([&] { return opening && opening->isVisible(); }));
    EXPECT_EQ(opening->workspaceView()->toolbar().labelStyle(),
              workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
    EXPECT_EQ(shown->workspaceView()->toolbar().labelStyle(),
              workspace::WorkspaceToolbarLabelStyle::titleAndIcon);
    for (WorkspaceWindowRoot* window : app.workspaceWindows()) {
        window->close();
    }
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().workspaceSessions().empty(); }));
}

// The window being put together up to the part that makes the conversation column's transcript
// ahead of the column: the window and that transcript (none when the parts ran out first).
struct WindowAtItsTranscript {
    // QPointers, because the tests follow both objects past their destruction; null also stands
    // for a step that did not succeed.
    QPointer<WorkspaceWindowRoot> window;
    QPointer<conversation::WorkspaceConversationTranscript> transcript;
};

// gtest's ASSERT macros return without a value and so cannot be used in a function with a result.
// Each failure is handed back as a null pointer instead, and callers assert both members before
// they use them.
WindowAtItsTranscript openUpToTheTranscript(MirelApp& app, const std::filesystem::path& package) {
    WindowAtItsTranscript opened;
    if (!app.openFiles({package})) {
        return opened;
    }
    // One batch of events at a time, so that the window is caught before its view's first part.
    QElapsedTimer waited;
    waited.start();
    while (app.workspaceWindows().empty() && waited.elapsed() < 60'000) {
        QCoreApplication::processEvents();
    }
    if (app.workspaceWindows().size() != 1) {
        return opened;
    }
    opened.window = app.workspaceWindows().front();
    const auto transcripts = [&] {
        return opened.window->findChildren<conversation::WorkspaceConversationTranscript*>();
    };
    // Parts are built directly, without event turns in between, so the window stands right after
    // the part that made the transcript. If the parts run out first, the loop ends with none
    // found.
    while (opened.window->viewPartsLeft() > 0 && transcripts().empty()) {
        opened.window->buildNextViewPart();
    }
    // More than one transcript also leaves the pointer null, so a duplicate fails in the caller's
    // assertion.
    if (transcripts().size() == 1) {
        opened.transcript = transcripts().front();
    }
    return opened;
}

// The conversation column is built over two parts: the transcript made first, hidden beneath the
// unfinished view, is the one the column then shows, and no second one is made.
TEST_F(MirelAppCompositionTest, TheTranscriptMadeAheadOfTheConversationColumnIsTheOneItShows) {
    MirelApp app(bridge);
    app.launch();
    const WindowAtItsTranscript opened = openUpToTheTranscript(
        app, testing::writeProjectPackage(home.root(), "project_tour", "Tour"));
    ASSERT_TRUE(opened.window);
    ASSERT_TRUE(opened.transcript);
    QPointer<WorkspaceWindowRoot> window = opened.window;
    EXPECT_TRUE(opened.transcript->isHidden());
    // A missing sidebar shows that the transcript really came first; the very next part then has
    // to make the column.
    EXPECT_TRUE(window->findChildren<conversation::WorkspaceConversationSidebar*>().empty());
    // The column and the placing of the view are still to come.
    ASSERT_GT(window->viewPartsLeft(), 1u);
    window->buildNextViewPart();
    EXPECT_EQ(window->workspaceView(), nullptr);
    const auto sidebars = window->findChildren<conversation::WorkspaceConversationSidebar*>();
    ASSERT_EQ(sidebars.size(), 1u);
    // The same object, not merely an equal one: had the column made its own transcript, the one
    // built ahead would be wasted and both would live in the window.
    ASSERT_EQ(sidebars.front()->panel()->transcript(), opened.transcript.data());
    // isVisibleTo() asks whether it would show if the sidebar did. Plain isVisible() is false here
    // in any case, because the window itself is still hidden.
    EXPECT_TRUE(opened.transcript->isVisibleTo(sidebars.front()));
    EXPECT_EQ(window->findChildren<conversation::WorkspaceConversationTranscript*>().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return window && window->isVisible(); }));
    // Counted again after the show, since the steps left between placing and showing the view
    // could also have made a second one.
    EXPECT_EQ(window->findChildren<conversation::WorkspaceConversationTranscript*>().size(), 1u);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().workspaceSessions().empty(); }));
}

// A window closed after the transcript was made ahead builds no column, and the transcript goes
// with the unfinished view.
TEST_F(MirelAppCompositionTest, AWindowClosedAfterItsTranscriptWasMadeBuildsNoColumn) {
    MirelApp app(bridge);
    app.launch();
    const WindowAtItsTranscript opened = openUpToTheTranscript(
        app, testing::writeProjectPackage(home.root(), "project_tour", "Tour"));
    ASSERT_TRUE(opened.window);
    ASSERT_TRUE(opened.transcript);
    QPointer<WorkspaceWindowRoot> window = opened.window;
    ASSERT_GT(window->viewPartsLeft(), 1u);
    window->close();
    // Called directly after the close, before any event turn, while the window object still
    // exists. It stands for build steps that were already scheduled: each call has to do nothing
    // for a closed window, and more calls than parts must do no harm.
    for (int call = 0; call < 8; ++call) {
        window->buildNextViewPart();
    }
    EXPECT_EQ(window->viewPartsLeft(), 0u);
    EXPECT_EQ(window->workspaceView(), nullptr);
    EXPECT_TRUE(window->findChildren<conversation::WorkspaceConversationSidebar*>().empty());
    // The transcript is a child of the unfinished view, so its end shows that the view was dropped
    // too and not left behind.
    EXPECT_TRUE(waitUntil([&] { return opened.transcript.isNull(); }));
    ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_TRUE(waitUntil([&] { return app.sessionModel().workspaceSessions().empty(); }));
}

TEST_F(MirelAppCompositionTest, AForwardedFileThatIsNoPackageChangesNothing) {
    MirelApp app(bridge);
    app.launch();
    // The path is never created in this test. The refusal is returned at once, while the alert
    // about it appears on a later turn.
    EXPECT_FALSE(app.openFiles({home.root() / "notes.txt"}));
    QWidget* alert = nullptr;
    // Top-level widgets are searched by object name, as the alert is not handed out by the
    // application. The pointer is kept so that the alert can be closed before the checks.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "mirel.alert.openFilesRefused" && widget->isVisible()) {
                alert = widget;
            }
        }
        return alert != nullptr;
    }));
    alert->close();
    testing::pumpEvents();
    EXPECT_TRUE(app.dashboardModel().pendingProjectPackageURLs().empty());
    // The library's access check may still hold its short-lived probe file: wait it out.
    std::string listing;
    EXPECT_TRUE(waitUntil([&] {
        // Cleared on each try, so that a failure reports what is in the library at the last look
        // and not everything that passed through it.
        listing.clear();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.library())) {
            listing += entry.path().string() + "\n";
        }
        return listing.empty();
    })) << listing;
}

TEST_F(MirelAppCompositionTest, AProjectOfALibraryThatVanishedFailsToOpenAndNothingIsMade) {
    MirelApp app(bridge);
    app.launch();
    // Gives the work queued by launch() a chance to run, so that it is less likely to meet the
    // missing folder instead of the request below.
    testing::pumpEvents();
    std::filesystem::remove_all(home.library());

    app.dashboardModel().setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_launch_film", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return app.sessionModel().openFailure().has_value(); }));
    EXPECT_TRUE(app.workspaceWindows().empty());
    // The opening state has to be given up after the failure as well; left on, the application
    // would look as if it were still opening the project.
    ASSERT_TRUE(waitUntil([&] { return !app.sessionModel().isOpeningWorkspace(); }));
    testing::pumpEvents();
    // Looked at after further event turns: the failed opening must not bring the library back as
    // an empty folder, which would hide that it had vanished.
    EXPECT_FALSE(std::filesystem::exists(home.library()));
}

}  // namespace
}  // namespace mirel::app
