#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <functional>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/Session/WorkspaceTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

// Fails the test when `condition` does not come to hold within the shared generous limit.
#define ASSERT_WAITS(...) ASSERT_TRUE(testing::waitUntil(__VA_ARGS__))
#define EXPECT_WAITS(...) EXPECT_TRUE(testing::waitUntil(__VA_ARGS__))

using repository::testing::RepositoryTestLibrary;

class WorkspaceSessionTest : public ::testing::Test {
protected:
    WorkspaceSessionTest()
        : repository(library.root()), refresh(repository), services{repository, repository,
                                                                    repository, repository,
                                                                    repository, refresh,
                                                                    repository} {
        ensureWorkspaceTestApplication();
        library.addPackage("project_session", 1);
    }

    std::unique_ptr<WorkspaceSession> openSession() {
        scene::OpenLibraryProjectUseCase open(repository);
        auto result =
            open.execute({.projectID = "project_session", .expectedRevision = std::nullopt}, {});
        return std::make_unique<WorkspaceSession>(result, services);
    }

    // Commits a solid background colour through the session's coordinator inside the commit
    // queue, as an editor model's save loop does.
    std::exception_ptr commitBackground(WorkspaceSession& session, double red) {
        bool finished = false;
        std::exception_ptr outcome;
        prepareInTurn(
            session.mutationQueue(), &session, {},
            [&session, red](std::stop_token) {
                scene::UpdateSceneBackgroundRequest request;
                request.projectID = session.projectID();
                request.expectedRevision = session.documentStore().revision();
                request.requestID = "request_" + support::makeLowercaseUUIDString();
                request.settings = scene::SceneBackgroundSettings::workspaceDefault();
                request.settings.mode = scene::SceneBackgroundMode::color;
                request.settings.color = {red, 0.25, 0.5, 1};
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
        EXPECT_WAITS([&] { return finished; });
        return outcome;
    }

    static double backgroundRed(const scene::SceneDocument& document) {
        return scene::SceneBackgroundProjection::settings(document).color.red;
    }

    void release(WorkspaceSession& session) {
        bool released = false;
        session.releaseHistoryResources([&] { released = true; });
        ASSERT_WAITS([&] { return released; });
    }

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
    ASSERT_WAITS([&] { return session->historyModel().canUndo(); });

    session->historyModel().undo();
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

TEST_F(WorkspaceSessionTest, ARunningExportHoldsBackRemovalAndItsPreparationCancelsIt) {
    auto session = openSession();
    EXPECT_TRUE(session->canRequestProjectRemoval());
    bool rendering = true;
    std::function<void()> pendingCancel;
    session->setExportParticipation(
        {[&] { return rendering; },
         [&](std::function<void()> done) { pendingCancel = std::move(done); }});
    EXPECT_FALSE(session->canRequestProjectRemoval());
    EXPECT_FALSE(session->canRemoveProject());

    bool prepared = false;
    session->prepareForProjectRemoval([&] { prepared = true; });
    // The preparation waits for the cancelled export to end before it flushes.
    ASSERT_TRUE(pendingCancel);
    EXPECT_FALSE(prepared);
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
