/*
 * Drives a WorkspaceSession over a project package on disk and checks how edits, undo, redo,
 * outside writes, exports and removal meet in its document store, history and mutation queue.
 * Edits go through the queue, while a second FileProjectRepository over the same library root
 * plays the outside writer; results are read from the store and from disk. The project starts at
 * revision 1 and a repository commit adds one, so the fixed revision numbers depend on the writes
 * made before them. Work finishes on the event loop, so a test waits for a state before it checks
 * what follows from it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/OutsideFocusBlurWriter.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

// Fails the test when `condition` does not come to hold within the shared generous limit.
#define ASSERT_WAITS(...) ASSERT_TRUE(testing::waitUntil(__VA_ARGS__))
// The non-fatal form serves helpers that return a value, where the bare return inside ASSERT_TRUE
// would not compile. Both macros are variadic because a comma in a lambda's capture list would
// otherwise split the condition into two macro arguments.
#define EXPECT_WAITS(...) EXPECT_TRUE(testing::waitUntil(__VA_ARGS__))

using repository::testing::RepositoryTestLibrary;

// GoogleTest builds a new fixture for each test, so revisions start at 1 again every time.
// Sessions are locals of the test bodies and are therefore destroyed before the repository and
// services they were built from.
class WorkspaceSessionTest : public ::testing::Test {
protected:
    // The package is added in the body, after the repository was built over the library root, and
    // before a test can call openSession, which opens that package by its ID.
    WorkspaceSessionTest()
        : repository(library.root()), refresh(repository), services{repository, repository,
                                                                    repository, repository,
                                                                    repository, refresh,
                                                                    repository} {
        ensureWorkspaceTestApplication();
        library.addPackage("project_session", 1);
    }

    // No expected revision is given, so the project opens at whatever revision the disk holds. A
    // test can thus write first and open afterwards.
    std::unique_ptr<WorkspaceSession> openSession() {
        scene::OpenLibraryProjectUseCase open(repository);
        auto result =
            open.execute({.projectID = "project_session", .expectedRevision = std::nullopt}, {});
        return std::make_unique<WorkspaceSession>(result, services);
    }

    // Commits a solid background colour through the session's coordinator inside the commit
    // queue, as an editor model's save loop does.
    std::exception_ptr commitBackground(WorkspaceSession& session, double red) {
        // Both callbacks below set this flag, so the wait ends on success and on failure alike.
        // Only the failure callback fills the outcome, which makes a null result mean that the
        // commit went through.
        bool finished = false;
        std::exception_ptr outcome;
        prepareInTurn(
            session.mutationQueue(), &session, {},
            [&session, red](std::stop_token) {
                scene::UpdateSceneBackgroundRequest request;
                request.projectID = session.projectID();
                // Read when the preparation runs and not when commitBackground is called, so the
                // request carries the revision the store holds at that moment. An outside write
                // that the store has not adopted yet makes this number too old, and the commit is
                // then refused.
                request.expectedRevision = session.documentStore().revision();
                request.requestID = "request_" + support::makeLowercaseUUIDString();
                // Everything but the mode and colour comes from the defaults, and green, blue and
                // alpha are fixed. Two calls with 0.9 and 0.6 therefore differ in red alone, which
                // lets the tests follow a step by that one number.
                request.settings = scene::SceneBackgroundSettings::workspaceDefault();
                request.settings.mode = scene::SceneBackgroundMode::color;
                request.settings.color = {red, 0.25, 0.5, 1};
                // The commit step runs after the preparation has returned, so it takes its own
                // copy of the request; a reference would point into a finished call.
                return [&session, request] {
                    static const scene::ListGradientPresetsUseCase presets;
                    scene::UpdateSceneBackgroundUseCase useCase(session.mutationCoordinator(),
                                                                presets);
                    useCase.execute(request);
                };
            },
            [&] { finished = true; },
            [&](std::exception_ptr failure) {
                outcome = failure;
                finished = true;
            });
        // A timeout marks the test as failed but still returns the outcome, which is then null.
        EXPECT_WAITS([&] { return finished; });
        return outcome;
    }

    static double backgroundRed(const scene::SceneDocument& document) {
        return scene::SceneBackgroundProjection::settings(document).color.red;
    }

    // Being a void function, it may use the fatal wait, but a failed wait leaves only this helper
    // and not the calling test.
    void release(WorkspaceSession& session) {
        bool released = false;
        session.releaseHistoryResources([&] { released = true; });
        ASSERT_WAITS([&] { return released; });
    }

    // The declaration order is the construction order: the repository needs the library's root,
    // refresh needs the repository, and services needs both. Moving a member up would hand it an
    // object that is not built yet.
    RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
};

TEST_F(WorkspaceSessionTest, EditUndoAndRedoReachTheStoreThroughTheQueue) {
    auto session = openSession();
    const double originalRed = backgroundRed(session->documentStore().document());

    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    EXPECT_EQ(session->documentStore().revision(), 2);
    EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), 0.9);
    // The store already shows the edit here; the wait gives the history time to offer it as a
    // step, without which undo would have nothing to take back.
    ASSERT_WAITS([&] { return session->historyModel().canUndo(); });

    session->historyModel().undo();
    // Both conditions are needed: an idle history alone does not show that the colour came back,
    // and the colour alone could be seen while the undo is still being processed.
    ASSERT_WAITS([&] {
        return !session->historyModel().isProcessing() &&
               backgroundRed(session->documentStore().document()) == originalRed;
    });
    EXPECT_EQ(backgroundRed(library.documentOnDisk("project_session")), originalRed);
    EXPECT_TRUE(session->historyModel().canRedo());

    session->historyModel().redo();
    ASSERT_WAITS([&] {
        return !session->historyModel().isProcessing() &&
               backgroundRed(session->documentStore().document()) == 0.9;
    });
    EXPECT_FALSE(session->historyModel().failure().has_value());
    release(*session);
}

// While another writer writes, undo takes back the person's own last change, per field onto the
// project as it is, and keeps the other writer's changes; redo puts it back the same way.
TEST_F(WorkspaceSessionTest, UndoAndRedoTakeThePersonsOwnStepWhileAnotherWriterWrites) {
    auto session = openSession();
    const double originalRed = backgroundRed(session->documentStore().document());
    testing::OutsideFocusBlurWriter writer(library, "project_session");
    // The state may be empty, so it is tested before the entry ID is read. An adopted outside
    // write is recognised by its ID prefix; revision 7, for example, would give
    // history_external_revision_7.
    const auto outsideIsNewest = [&] {
        const auto& state = session->historyModel().state();
        return state && state->currentEntryID.starts_with("history_external_revision_");
    };
    ASSERT_WAITS(outsideIsNewest);

    // The person's change; a write of the other writer that the workspace has not read yet
    // refuses it, and the editor saves again.
    std::exception_ptr failure = commitBackground(*session, 0.9);
    // Each retry builds a new request from the store's revision at that time, so it can succeed
    // once the unread write has been adopted. With the first call this makes at most 21 attempts
    // before the test fails.
    for (int attempt = 0; failure && attempt < 20; ++attempt)
        failure = commitBackground(*session, 0.9);
    ASSERT_EQ(failure, nullptr);
    const int writesAtEdit = writer.writes();
    // With a count of 5 at the edit, this waits for at least 7 and for an outside entry on top.
    // The person's step is then no longer the newest one, which is the situation undo has to cope
    // with.
    ASSERT_WAITS([&] { return writer.writes() >= writesAtEdit + 2 && outsideIsNewest(); });

    // The first round expects the original red and undoes; the second expects 0.9 and redoes. The
    // choice is made by comparing the expected value, so it relies on the original red not being
    // 0.9.
    for (const double expected : {originalRed, 0.9}) {
        SCOPED_TRACE(expected);
        ASSERT_WAITS([&] { return session->historyModel().canUndo(); });
        if (expected == originalRed)
            session->historyModel().undo();
        else
            session->historyModel().redo();
        ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
        EXPECT_FALSE(session->historyModel().failure().has_value())
            << session->historyModel().failure()->message;
        EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), expected);
        // The other writer's writes go on landing on the undone project.
        const int writesAtStep = writer.writes();
        ASSERT_WAITS([&] { return writer.writes() >= writesAtStep + 2 && outsideIsNewest(); });
        EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), expected);
    }
    // Stopped before the release, so that no further outside write arrives while the session gives
    // up its history.
    writer.stop();
    release(*session);
}

// A step whose field another writer changed since is not taken back: the project keeps the other
// writer's value and the person is told who changed it.
TEST_F(WorkspaceSessionTest, UndoLeavesAFieldAnotherWriterChangedSinceAndNamesTheWriter) {
    auto session = openSession();
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    repository::FileProjectRepository otherWriter(library.root());
    scene::ListGradientPresetsUseCase presets;
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = "project_session";
    // The package started at 1 and the commit above made it 2, so this write lands as 3. It uses
    // the same green, blue and alpha as commitBackground, which leaves red as the only field both
    // writers changed.
    request.expectedRevision = 2;
    request.requestID = "request_external";
    request.settings = scene::SceneBackgroundSettings::workspaceDefault();
    request.settings.mode = scene::SceneBackgroundMode::color;
    request.settings.color = {0.3, 0.25, 0.5, 1};
    scene::UpdateSceneBackgroundUseCase(otherWriter, presets).execute(request);
    // Undo is pressed only after the store has adopted the write; the refusal is then about a
    // known change and not about one still to be read.
    ASSERT_WAITS([&] { return session->documentStore().revision() == 3; });

    session->historyModel().undo();
    ASSERT_WAITS([&] { return session->historyModel().failure().has_value(); });
    EXPECT_EQ(*session->historyModel().failure(),
              WorkspaceHistoryModel::changedSinceStepFailure(WorkspaceOutsideWriter::otherWindow));
    // A refused undo writes nothing: the revision stays 3, and both disk and store keep the
    // outside 0.3.
    EXPECT_EQ(library.documentOnDisk("project_session").revision, 3);
    EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), 0.3);
    EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), 0.3);
    release(*session);
}

// Once the person's only step was taken back after another writer wrote, a second undo never puts
// that step back.
TEST_F(WorkspaceSessionTest, ASecondUndoAfterTheOnlyStepWasTakenBackDoesNotPutItBack) {
    auto session = openSession();
    const scene::SceneDocument original = library.documentOnDisk("project_session");
    const double originalRed = backgroundRed(original);
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    repository::FileProjectRepository otherWriter(library.root());
    scene::SetCameraFocusBlurEnabledUseCase(otherWriter)
        .execute({"project_session", 2, "outside_blur", scene::SceneOperationAuthor::human, true},
                 {});
    ASSERT_WAITS([&] { return session->documentStore().revision() == 3; });
    // The first press takes back the colour and the second the focus blur, so red has to be the
    // original after both. A step that was put back would show up as 0.9.
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        session->historyModel().undo();
        ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
        EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), originalRed);
        EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), originalRed);
    }
    // The second took back the other writer's change instead, and said so.
    ASSERT_TRUE(session->historyModel().failure().has_value());
    EXPECT_TRUE(
        WorkspaceHistoryModel::isUndidOutsideWriteNotice(*session->historyModel().failure()));
    // An undo commits a new revision and does not return to an old number, so revision and update
    // time are copied from disk. Every other part of the document has to equal the one from before
    // both changes.
    scene::SceneDocument expected = original;
    const scene::SceneDocument onDisk = library.documentOnDisk("project_session");
    expected.revision = onDisk.revision;
    expected.metadata.updatedAt = onDisk.metadata.updatedAt;
    EXPECT_EQ(onDisk, expected);
    EXPECT_FALSE(session->historyModel().canUndo());
    release(*session);
}

// A write of another writer after the person's undo leaves their redo: it puts the step back per
// field onto the project as the other writer left it.
TEST_F(WorkspaceSessionTest, RedoAfterAnUndoStaysWhenAnotherWriterWritesInBetween) {
    auto session = openSession();
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    session->historyModel().undo();
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    ASSERT_FALSE(session->historyModel().failure().has_value());
    // Taken from disk because the undo has written too; the outside write must name the newest
    // revision or it would be refused as a conflict.
    const std::int64_t revision = library.documentOnDisk("project_session").revision;
    repository::FileProjectRepository otherWriter(library.root());
    scene::SetCameraFocusBlurEnabledUseCase(otherWriter)
        .execute(
            {"project_session", revision, "outside_blur", scene::SceneOperationAuthor::human, true},
            {});
    ASSERT_WAITS([&] { return session->documentStore().revision() == revision + 1; });
    // The snapshot is taken after the outside write and before the redo. Comparing cameras and
    // render effects with it afterwards shows that the redo touched neither.
    const scene::SceneDocument written = library.documentOnDisk("project_session");

    ASSERT_WAITS([&] { return session->historyModel().canRedo(); });
    session->historyModel().redo();
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    EXPECT_FALSE(session->historyModel().failure().has_value());
    const scene::SceneDocument onDisk = library.documentOnDisk("project_session");
    EXPECT_DOUBLE_EQ(backgroundRed(onDisk), 0.9);
    // The other writer's change stays.
    EXPECT_EQ(onDisk.cameras, written.cameras);
    EXPECT_EQ(onDisk.renderEffects, written.renderEffects);
    release(*session);
}

// Redo is refused the same way when another writer changed the field since the undo.
TEST_F(WorkspaceSessionTest, RedoLeavesAFieldAnotherWriterChangedSinceTheUndo) {
    auto session = openSession();
    const double originalRed = backgroundRed(library.documentOnDisk("project_session"));
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    repository::FileProjectRepository otherWriter(library.root());
    scene::SetCameraFocusBlurEnabledUseCase(otherWriter)
        .execute({"project_session", 2, "outside_blur", scene::SceneOperationAuthor::human, true},
                 {});
    ASSERT_WAITS([&] { return session->documentStore().revision() == 3; });
    session->historyModel().undo();
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    ASSERT_FALSE(session->historyModel().failure().has_value());
    ASSERT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), originalRed);

    scene::ListGradientPresetsUseCase presets;
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = "project_session";
    // The count runs 1 for the package, 2 for the commit, 3 for the focus blur and 4 for the undo,
    // so this write becomes revision 5.
    request.expectedRevision = 4;
    request.requestID = "request_external";
    request.settings = scene::SceneBackgroundSettings::workspaceDefault();
    request.settings.mode = scene::SceneBackgroundMode::color;
    request.settings.color = {0.3, 0.25, 0.5, 1};
    scene::UpdateSceneBackgroundUseCase(otherWriter, presets).execute(request);
    ASSERT_WAITS([&] { return session->documentStore().revision() == 5; });

    // Redo is still offered although the field has changed; the conflict is found only when the
    // step is run, and it then leaves revision 5 in place.
    ASSERT_TRUE(session->historyModel().canRedo());
    session->historyModel().redo();
    ASSERT_WAITS([&] { return session->historyModel().failure().has_value(); });
    EXPECT_EQ(*session->historyModel().failure(),
              WorkspaceHistoryModel::changedSinceStepFailure(WorkspaceOutsideWriter::otherWindow))
        << session->historyModel().failure()->message;
    EXPECT_EQ(library.documentOnDisk("project_session").revision, 5);
    EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), 0.3);
    release(*session);
}

// The person's own saves and undos between a step and now are not the writer named when the step
// cannot be undone: here only a program that rewrote the file changed the step's field.
TEST_F(WorkspaceSessionTest, UndoRefusedAfterAnInPlaceRewriteNamesAnotherProgramNotThisWindow) {
    auto session = openSession();
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    bool finished = false;
    // This change goes through the session's own queue and coordinator, which makes it a step of
    // the person and not an outside write. Both callbacks end the wait, so a failed commit is
    // caught by the revision check below, which expects 3.
    prepareInTurn(
        session->mutationQueue(), session.get(), {},
        [&](std::stop_token) {
            return [&session] {
                scene::SetCameraFocusBlurEnabledUseCase(session->mutationCoordinator())
                    .execute({session->projectID(), session->documentStore().revision(),
                              "request_blur", scene::SceneOperationAuthor::human, true},
                             {});
            };
        },
        [&] { finished = true; }, [&](std::exception_ptr) { finished = true; });
    ASSERT_WAITS([&] { return finished; });
    ASSERT_EQ(session->documentStore().revision(), 3);

    // A text editor sets the background's colour in the file, keeping its revision.
    scene::SceneBackgroundSettings edited =
        scene::SceneBackgroundProjection::settings(library.documentOnDisk("project_session"));
    edited.color.red = 0.3;
    // The settings are applied to the document as it is on disk, so the file's revision remains 3
    // while its red goes from 0.9 to 0.3.
    library.addPackage(scene::SceneBackgroundProjection::applying(
        edited, library.documentOnDisk("project_session")));
    // The wait looks at the colour because the revision does not change and could not show that
    // the rewrite was read.
    ASSERT_WAITS([&] { return backgroundRed(session->documentStore().document()) == 0.3; });

    // The focus blur change is the person's newest step and is taken back; the colour is not.
    session->historyModel().undo();
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    ASSERT_FALSE(session->historyModel().failure().has_value())
        << session->historyModel().failure()->message;
    // This undo reaches the colour step, which left red at 0.9. The file now holds 0.3, so the
    // step is refused, and the writer is reported as unknown because the rewrite was not a
    // repository commit.
    session->historyModel().undo();
    ASSERT_WAITS([&] { return session->historyModel().failure().has_value(); });
    EXPECT_EQ(*session->historyModel().failure(),
              WorkspaceHistoryModel::changedSinceStepFailure(WorkspaceOutsideWriter::unknown))
        << session->historyModel().failure()->message;
    EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), 0.3);
    release(*session);
}

// An undo that waits for an unread outside write is the undo of the step the person saw when they
// pressed it: a change they make while it waits is not what it takes back.
TEST_F(WorkspaceSessionTest, AChangeMadeWhileAnUndoWaitsForAnOutsideWriteIsNotTakenBack) {
    auto session = openSession();
    ASSERT_EQ(commitBackground(*session, 0.9), nullptr);
    bool waits = false;
    // Connected before the outside write and the undo, so that the request for adoption cannot be
    // missed.
    QObject::connect(&session->mutationQueue(),
                     &WorkspaceMutationIntentQueue::outsideWriteAdoptionRequested, session.get(),
                     [&] { waits = true; });
    repository::FileProjectRepository otherWriter(library.root());
    scene::SetCameraFocusBlurEnabledUseCase(otherWriter)
        .execute({"project_session", 2, "outside_blur", scene::SceneOperationAuthor::human, true},
                 {});

    session->historyModel().undo();
    // Either the undo stops to wait for the outside write, or it ends because that write was
    // already adopted. The second case leaves no waiting undo to test, hence the skip.
    ASSERT_WAITS([&] { return waits || !session->historyModel().isProcessing(); });
    if (!waits)
        GTEST_SKIP() << "the outside write was read before the undo ran";
    // Were the undo to take the newest step when it resumes, red would fall from 0.6 back to 0.9.
    ASSERT_EQ(commitBackground(*session, 0.6), nullptr);
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), 0.6);
    EXPECT_DOUBLE_EQ(backgroundRed(library.documentOnDisk("project_session")), 0.6);
    EXPECT_FALSE(session->historyModel().failure().has_value());
    release(*session);
}

TEST_F(WorkspaceSessionTest, ARunningExportHoldsBackRemovalAndItsPreparationCancelsIt) {
    auto session = openSession();
    EXPECT_TRUE(session->canRequestProjectRemoval());
    bool rendering = true;
    std::function<void()> pendingCancel;
    // The first callback tells the session whether an export is running. The second asks for its
    // cancellation and receives a function to call once the export has ended; the test keeps that
    // function so it can choose the moment.
    session->setExportParticipation(
        {[&] { return rendering; },
         [&](std::function<void()> done) { pendingCancel = std::move(done); }});
    EXPECT_FALSE(session->canRequestProjectRemoval());
    EXPECT_FALSE(session->canRemoveProject());

    bool prepared = false;
    // The cancel callback is invoked before this call returns, as the next check runs without a
    // turn of the event loop.
    session->prepareForProjectRemoval([&] { prepared = true; });
    // The preparation waits for the cancelled export to end before it flushes.
    ASSERT_TRUE(pendingCancel);
    EXPECT_FALSE(prepared);
    // Cleared before the completion is called, so the session no longer sees a running export when
    // it goes on with the preparation.
    rendering = false;
    pendingCancel();
    ASSERT_WAITS([&] { return prepared; });
    EXPECT_TRUE(session->canRemoveProject());
    release(*session);
}

TEST_F(WorkspaceSessionTest, ReleasedSessionRefusesLaterCommits) {
    auto session = openSession();
    release(*session);
    EXPECT_TRUE(session->mutationQueue().isSealed());
    std::exception_ptr failure = commitBackground(*session, 0.3);
    // A sealed queue reports the refused commit through the failure callback, so commitBackground
    // returns instead of running into its time limit.
    ASSERT_NE(failure, nullptr);
    try {
        std::rethrow_exception(failure);
    } catch (const scene::ProjectOperationFailure& projectFailure) {
        EXPECT_EQ(projectFailure.code, scene::ProjectOperationFailure::Code::cancelled);
    }
    EXPECT_EQ(library.documentOnDisk("project_session").revision, 1);
}

TEST_F(WorkspaceSessionTest, ChangeWrittenByAnotherWriterIsAdoptedIntoStoreAndHistory) {
    auto session = openSession();
    // A second repository over the same library stands for the agent's helper.
    repository::FileProjectRepository otherWriter(library.root());
    scene::ListGradientPresetsUseCase presets;
    scene::UpdateSceneBackgroundUseCase useCase(otherWriter, presets);
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = "project_session";
    request.expectedRevision = 1;
    request.requestID = "request_external";
    request.settings = scene::SceneBackgroundSettings::workspaceDefault();
    request.settings.mode = scene::SceneBackgroundMode::color;
    request.settings.color = {0.1, 0.2, 0.3, 1};
    useCase.execute(request);

    // A synchronization failure ends the wait at once and records its message, which says more
    // than a timeout would.
    ASSERT_WAITS([&] {
        if (session->externalSynchronizationFailure()) {
            ADD_FAILURE() << session->externalSynchronizationFailure()->message;
            return true;
        }
        return session->documentStore().revision() == 2;
    });
    EXPECT_DOUBLE_EQ(backgroundRed(session->documentStore().document()), 0.1);
    ASSERT_WAITS([&] {
        const auto& state = session->historyModel().state();
        return state && state->currentEntryID == "history_external_revision_2";
    });
    // Named by what it changed and as a write from outside, never as a timeline edit.
    const repository::SceneHistoryEntry& adopted = session->historyModel().state()->entries.back();
    EXPECT_EQ(adopted.action, sceneHistoryAction(SceneHistoryActionKind::background));
    EXPECT_EQ(
        WorkspaceHistoryModel::entryTitle(adopted).toStdString(),
        widgets::localized("workspace.history.entry.outside",
                           {{"action", widgets::localized("workspace.history.action.background")}})
            .toStdString());

    // With no change of the person's left, undo takes the other writer's back and says so.
    session->historyModel().undo();
    ASSERT_WAITS([&] { return session->historyModel().failure().has_value(); });
    // The failure slot also carries notices about an undo that succeeded. The projectUnchanged
    // flag tells the two apart: it is false here because the project was written.
    EXPECT_EQ(*session->historyModel().failure(),
              WorkspaceHistoryModel::undidOutsideWriteNotice("history_external_revision_2"));
    EXPECT_FALSE(session->historyModel().failure()->projectUnchanged);
    EXPECT_NE(backgroundRed(library.documentOnDisk("project_session")), 0.1);
    release(*session);
}

TEST_F(WorkspaceSessionTest, UnreadableSectionFailsConstruction) {
    scene::OpenLibraryProjectUseCase open(repository);
    auto result =
        open.execute({.projectID = "project_session", .expectedRevision = std::nullopt}, {});
    // An environment that is not an object: no editor could read the background or lighting.
    result.document.environment = scene::JSONValue("not an object");
    EXPECT_ANY_THROW(WorkspaceSession(result, services));
}

}  // namespace
}  // namespace mirel::workspace
