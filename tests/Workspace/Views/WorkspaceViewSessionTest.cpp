/*
 * Runs a workspace window over a real session and a file repository, and checks that keys, buttons
 * and alerts reach the session's history and that its changes come back to the widgets. Edits are
 * committed through the session's mutation queue, undone by a key sent to the window and redone in
 * the inspector, with the background's red value showing the outcome. Most results arrive later
 * through the event loop, so the tests wait for a condition before they check or act further. The
 * view is built on the session, and teardown lets go of the view first.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <functional>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceHistoryInspector.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/OutsideFocusBlurWriter.h"
#include "Workspace/Views/ViewsTestApplication.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

// Fails the test when `condition` does not come to hold within the shared generous limit.
#define ASSERT_WAITS(...) ASSERT_TRUE(testing::waitUntil(__VA_ARGS__))
// Records the failure and goes on, where the ASSERT form returns from the function. GoogleTest's
// fatal assertions cannot be used in a destructor, so the fixture's needs this one. The variadic
// form lets a lambda containing commas through as one condition.
#define EXPECT_WAITS(...) EXPECT_TRUE(testing::waitUntil(__VA_ARGS__))

using repository::testing::RepositoryTestLibrary;

// A workspace window over a real session of a project in a temporary library.
class WorkspaceViewSessionTest : public ::testing::Test {
protected:
    WorkspaceViewSessionTest()
        : repository(library.root()), refresh(repository), services{repository, repository,
                                                                    repository, repository,
                                                                    repository, refresh,
                                                                    repository} {
        // The package has to be in the library before the use case below can open it by its ID.
        library.addPackage("project_view", 1);
        scene::OpenLibraryProjectUseCase open(repository);
        auto result =
            open.execute({.projectID = "project_view", .expectedRevision = std::nullopt}, {});
        session = std::make_unique<WorkspaceSession>(result, services);
        view = std::make_unique<WorkspaceView>(*session);
        view->resize(1328, 918);
        view->show();
        view->activateWindow();
        // The tests send shortcuts to the window, and Qt matches those against the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    ~WorkspaceViewSessionTest() override {
        // The view goes first because it refers to the session.
        view.reset();
        // A test may have released and reset the session itself, in which case there is nothing
        // left to release.
        if (session) {
            bool released = false;
            session->releaseHistoryResources([&] { released = true; });
            // The callback writes to a local variable, so the destructor waits for it before that
            // variable goes out of scope.
            EXPECT_WAITS([&] { return released; });
        }
    }

    // Commits a solid background colour inside the commit queue, as an editor's save does.
    void commitBackground(double red) {
        bool finished = false;
        WorkspaceSession* target = session.get();
        prepareInTurn(
            target->mutationQueue(), target, {},
            [target, red](std::stop_token) {
                // Filled in when the prepare step runs, not when commitBackground() is called, so
                // expectedRevision is the store's revision at that moment.
                scene::UpdateSceneBackgroundRequest request;
                request.projectID = target->projectID();
                request.expectedRevision = target->documentStore().revision();
                // A fresh ID for every call, so that repeated attempts with the same colour are
                // separate requests.
                request.requestID = "request_" + support::makeLowercaseUUIDString();
                request.settings = scene::SceneBackgroundSettings::workspaceDefault();
                request.settings.mode = scene::SceneBackgroundMode::color;
                request.settings.color = {red, 0.25, 0.5, 1};
                // The returned step runs after this function has ended, so it takes its own copy
                // of the request.
                return [target, request] {
                    static const scene::ListGradientPresetsUseCase presets;
                    scene::UpdateSceneBackgroundUseCase useCase(target->mutationCoordinator(),
                                                                presets);
                    useCase.execute(request);
                };
            },
            [&] { finished = true; }, [&](std::exception_ptr) { finished = true; });
        // A refused commit sets finished as well, so this wait says that the attempt is over and
        // not that it succeeded. Callers look at backgroundRed() or the history for the outcome.
        ASSERT_WAITS([&] { return finished; });
    }

    // Reads the session's current document, so it changes once the session has taken up a commit,
    // an undo or a redo.
    double backgroundRed() const {
        return scene::SceneBackgroundProjection::settings(session->documentStore().document())
            .color.red;
    }

    // Gives null when the history section has no content of this type. The tests select that
    // section first and then assert on the pointer.
    WorkspaceHistoryInspector* historyInspector() const {
        return qobject_cast<WorkspaceHistoryInspector*>(
            view->editorStage().inspectorHost().sectionContent(
                WorkspaceInspectorDestination::history));
    }

    RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    WorkspaceSessionServices services;
    std::unique_ptr<WorkspaceSession> session;
    std::unique_ptr<WorkspaceView> view;
};

TEST_F(WorkspaceViewSessionTest, UndoKeysAndTheHistoryInspectorDriveTheSessionsHistory) {
    EXPECT_EQ(view->toolbar().projectName(), QString::fromStdString(session->summary().name));
    view->editorPresentation().selectInspectorDestination(WorkspaceInspectorDestination::history,
                                                          true);
    WorkspaceHistoryInspector* inspector = historyInspector();
    ASSERT_NE(inspector, nullptr);

    // Read from the project and not assumed, so the undo is compared with whatever the package
    // starts with.
    const double originalRed = backgroundRed();
    commitBackground(0.9);
    ASSERT_WAITS([&] { return view->commandResponder().canUndo(); });
    // The baseline and the one change.
    ASSERT_EQ(inspector->rows().size(), 2u);
    EXPECT_TRUE(inspector->rows().back()->isCurrent());
    EXPECT_TRUE(inspector->undoButton().isEnabled());

    // Sent to the window handle, so the key takes the route of a real key press through Qt's
    // shortcut handling and not straight to one widget.
    QTest::keyClick(view->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    // isProcessing() is also false before the undo has begun, so the colour is part of the
    // condition.
    ASSERT_WAITS(
        [&] { return !session->historyModel().isProcessing() && backgroundRed() == originalRed; });
    // Undo keeps the entry in the list: there are still two rows, and the last one is now
    // redoable.
    ASSERT_WAITS(
        [&] { return inspector->rows().size() == 2 && inspector->rows().back()->isRedoable(); });
    EXPECT_TRUE(view->commandResponder().canRedo());

    QTest::mouseClick(&inspector->redoButton(), Qt::LeftButton);
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing() && backgroundRed() == 0.9; });
    EXPECT_FALSE(session->historyModel().failure().has_value());
}

// Ctrl+Z in the window and the inspector's Redo take back and put back the person's own change
// while another writer writes five times a second throughout; the other writer's writes stand.
TEST_F(WorkspaceViewSessionTest, CtrlZUndoesThePersonsOwnChangeWhileAnotherWriterWrites) {
    view->editorPresentation().selectInspectorDestination(WorkspaceInspectorDestination::history,
                                                          true);
    WorkspaceHistoryInspector* inspector = historyInspector();
    ASSERT_NE(inspector, nullptr);
    const double originalRed = backgroundRed();
    testing::OutsideFocusBlurWriter writer(library, "project_view");
    // The state is tested first because it can be empty. The prefix of the current entry's ID is
    // what marks it as a write from outside.
    const auto outsideIsNewest = [&] {
        const auto& state = session->historyModel().state();
        return state && state->currentEntryID.starts_with("history_external_revision_");
    };
    // Makes sure that outside writes are already in the history before the person's change is
    // added.
    ASSERT_WAITS(outsideIsNewest);
    // A write not read yet refuses the save; the editor's save loop would save again.
    for (int attempt = 0; attempt < 20 && backgroundRed() != 0.9; ++attempt)
        commitBackground(0.9);
    // The loop also ends after twenty refused attempts. Stopping here avoids undoing a change that
    // was never saved.
    ASSERT_DOUBLE_EQ(backgroundRed(), 0.9);
    const int writesAtEdit = writer.writes();
    // Two more outside writes, the newest of them current, put the person's change below the top
    // of the history. Undo then has to reach past them.
    ASSERT_WAITS([&] { return writer.writes() >= writesAtEdit + 2 && outsideIsNewest(); });

    ASSERT_WAITS([&] { return view->commandResponder().canUndo(); });
    QTest::keyClick(view->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing(); });
    // The streamed message is evaluated only when the check fails, which is exactly when failure()
    // holds a value to dereference.
    EXPECT_FALSE(session->historyModel().failure().has_value())
        << session->historyModel().failure()->message;
    EXPECT_DOUBLE_EQ(backgroundRed(), originalRed);

    const int writesAtUndo = writer.writes();
    ASSERT_WAITS([&] { return writer.writes() >= writesAtUndo + 2 && outsideIsNewest(); });
    // A click on a disabled button does nothing, so the test waits until the inspector offers
    // Redo.
    ASSERT_WAITS([&] { return inspector->redoButton().isEnabled(); });
    QTest::mouseClick(&inspector->redoButton(), Qt::LeftButton);
    ASSERT_WAITS([&] { return !session->historyModel().isProcessing() && backgroundRed() == 0.9; });
    EXPECT_FALSE(session->historyModel().failure().has_value());
    writer.stop();
}

// An editor showing a change a full disk refused, or not, as the test sets it.
class KeptChangeEditor final : public WorkspaceEditor {
public:
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::audio; }
    void validateCanonical(const scene::SceneDocument&) const override {}
    void reloadFromCanonical() override {}
    bool hasUnsavedEdits() const override { return false; }
    void adoptOutsideWrite() override {}
    // Nothing is ever pending here, so done is called at once and whoever waits for the flush can
    // go on.
    void flushPendingChanges(std::function<void()> done) override { done(); }
    bool showsKeptChange() const override { return kept_; }
    // Returns whether there was a change to take back and clears it in the same step, so a second
    // call returns false.
    bool takeBackKeptChange() override { return std::exchange(kept_, false); }
    void setKept(bool kept) {
        // The flag changes before the note goes out, so anyone who reacts by asking
        // showsKeptChange() gets the new value.
        kept_ = kept;
        noteKeptChangeMayHaveChanged();
    }

private:
    bool kept_ = false;
};

// The history inspector's Undo button follows a kept change as it comes and goes, with no other
// change of the history to redraw it.
TEST_F(WorkspaceViewSessionTest, TheUndoButtonFollowsAKeptChange) {
    view->editorPresentation().selectInspectorDestination(WorkspaceInspectorDestination::history,
                                                          true);
    WorkspaceHistoryInspector* inspector = historyInspector();
    ASSERT_NE(inspector, nullptr);
    // Until the history is loaded and idle, a disabled button could simply mean that it is not
    // ready. Waiting makes the check below mean that there is nothing to undo.
    ASSERT_WAITS([&] {
        return session->historyModel().state().has_value() &&
               !session->historyModel().isProcessing();
    });
    ASSERT_FALSE(inspector->undoButton().isEnabled());
    KeptChangeEditor editor;
    // Registered by reference to a local object, so it has to be removed before the test returns.
    // The waits that follow are EXPECT forms, which reach remove() even when they fail.
    session->editors().add(editor);
    editor.setKept(true);
    EXPECT_WAITS([&] { return inspector->undoButton().isEnabled(); });
    editor.setKept(false);
    EXPECT_WAITS([&] { return !inspector->undoButton().isEnabled(); });
    session->editors().remove(editor);
}

TEST_F(WorkspaceViewSessionTest, AHistoryFailureIsShownUntilDismissed) {
    // Put straight into the model, so no real history operation has to fail. The alert is expected
    // at once, without waiting for events.
    session->historyModel().setFailure(WorkspaceHistoryModel::internalFailure());
    QMessageBox* alert = view->failureAlerts().presentedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), widgets::localized("workspace.history.failureTitle"));
    alert->buttons().front()->click();
    pumpEvents();
    // Dismissing clears the failure in the model too, and not just the message box.
    EXPECT_FALSE(session->historyModel().failure().has_value());
    EXPECT_EQ(view->failureAlerts().presentedAlert(), nullptr);
}

TEST_F(WorkspaceViewSessionTest, AClosedSessionDisablesItsCommands) {
    // True while the session lives, which gives the false result after the reset its meaning.
    EXPECT_TRUE(view->commandResponder().canPerform(MirelWorkspaceMenuAction::inspectorHistory));
    bool released = false;
    session->releaseHistoryResources([&] { released = true; });
    ASSERT_WAITS([&] { return released; });
    // The view stays alive without its session from here on. The fixture's destructor finds the
    // pointer empty and skips the release.
    session.reset();
    EXPECT_FALSE(view->commandResponder().canPerform(MirelWorkspaceMenuAction::inspectorHistory));
    EXPECT_FALSE(view->commandResponder().canUndo());
    // With the session gone this call has to return without reaching for it, even though canUndo()
    // is already false.
    view->commandResponder().undo();
    // Toggling the timeline stays available without a session, so losing one does not switch off
    // the whole menu.
    EXPECT_TRUE(view->commandResponder().canPerform(MirelWorkspaceMenuAction::toggleTimeline));
}

}  // namespace
}  // namespace mirel::workspace
