/*
 * Runs the history model against a real repository in a temporary library, together with the
 * store, journal, retention, coordinator and commit queue of a workspace. Commits go through the
 * coordinator on a worker thread, and the test thread pumps events until the model has followed
 * them. Undo, redo, select and automation steps then restore a journal snapshot as a new revision
 * and reload the editors, which note their names in one shared list. The tests compare revision,
 * document, journal position and that list, and check where a failure ends up: shown by the model
 * or handed to the caller.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/InterfaceLanguage.h"
// Qt's keyword macros ("slots") must not reach the scene headers, so the model's header comes last.
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Mirel/Workspace/History/WorkspaceHistoryAssetRetentionController.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/History/WorkspaceSceneHistoryActionMapping.h"
#include "Mirel/Workspace/History/WorkspaceSessionHistoryFactory.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceEditorRegistry.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/History/HistoryTestProject.h"
#include "Workspace/Session/WorkspaceTestApplication.h"

namespace mirel::workspace {
namespace {

using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::counterOf;
using testing::kHistoryProject;
using Code = ProjectOperationFailure::Code;
using Direction = WorkspaceHistoryStepDirection;
using StepOutcome = support::Outcome<NavigateWorkspaceHistoryStepResult>;
using namespace std::chrono_literals;

// An editor that records its reloads; it can be told to fail as a projection would.
class RecordingEditor : public WorkspaceEditor {
public:
    RecordingEditor(WorkspaceEditorKind kind, std::string name, std::vector<std::string>& log)
        : kind_(kind), name_(std::move(name)), log_(log) {}

    WorkspaceEditorKind editorKind() const override { return kind_; }
    void validateCanonical(const SceneDocument&) const override {}
    void reloadFromCanonical() override {
        // Logged before the possible throw, so a failing editor still appears as the last name in
        // the list.
        log_.push_back(name_);
        if (failsReload) {
            throw scene::SceneDomainFailure(scene::SceneDomainFailure::Code::invalidBackground,
                                            "The stored background is malformed.", false, true);
        }
    }
    void flushPendingChanges(std::function<void()> done) override { done(); }
    // Without an account of its own interactions: the default hasLiveInteraction reads these.
    bool hasUnsavedEdits() const override { return unsavedEdits; }
    bool hasQueuedSaves() const override { return queuedSaves; }
    bool showsKeptChange() const override { return keptChange; }
    bool takeBackKeptChange() override {
        // The unsaved edit goes away together with the kept change and not without it. With both
        // flags set the call returns true and clears both; with unsavedEdits alone it returns
        // false and leaves it set.
        const bool had = keptChange;
        keptChange = false;
        unsavedEdits = unsavedEdits && !had;
        return had;
    }
    void adoptOutsideWrite() override { reloadFromCanonical(); }
    // The flags below are plain fields, so setting them tells nobody. A test has to call this
    // afterwards for the model to look again.
    void noteChanged() const { noteLiveInteractionMayHaveChanged(); }

    bool failsReload = false;
    bool unsavedEdits = false;
    bool queuedSaves = false;
    bool keptChange = false;

private:
    WorkspaceEditorKind kind_;
    std::string name_;
    // One list shared by all eight editors, which is what makes the order between them visible.
    std::vector<std::string>& log_;
};

// A real workspace of the history: repository on a temporary library, store, journal, retention,
// coordinator, commit queue, eight recording editors and the model built by the factory.
class WorkspaceHistoryModelTest : public ::testing::Test {
protected:
    WorkspaceHistoryModelTest() {
        ensureWorkspaceTestApplication();
        library.addPackage(kHistoryProject, 1);
        // Read back from disk, so the store and the journal begin with exactly what the repository
        // will compare against.
        opened = library.documentOnDisk(kHistoryProject);
        store = std::make_unique<WorkspaceDocumentStore>(opened);
        journal = std::make_unique<SceneHistoryJournal>(opened, 100, 33554432);
        retention = std::make_unique<WorkspaceHistoryAssetRetentionController>(repository, *journal,
                                                                               kHistoryProject);
        // The one repository fills four of the coordinator's roles, so its reads and writes all
        // meet the same files.
        coordinator = std::make_unique<repository::WorkspaceMutationCoordinator>(
            repository, repository, repository, repository, *journal, *retention, *store, mapping,
            kHistoryProject);
        using enum WorkspaceEditorKind;
        // Registered in the exact reverse of kReloadOrder, so a reload that simply followed
        // registration would fail the comparisons.
        const std::vector<std::pair<WorkspaceEditorKind, std::string>> kinds = {
            {timeline, "timeline"},           {device, "device"},
            {deviceAppearance, "appearance"}, {labels, "labels"},
            {environment, "environment"},     {audio, "audio"},
            {background, "background"},       {camera, "camera"}};
        for (const auto& [kind, name] : kinds) {
            // Held by pointer because the registry is given a reference to the editor, and its
            // address must not change when the vector grows.
            editorObjects.push_back(std::make_unique<RecordingEditor>(kind, name, reloads));
            editors.add(*editorObjects.back());
        }
        model = WorkspaceSessionHistoryFactory::makeModel(kHistoryProject, *journal, *coordinator,
                                                          queue, *store, editors, retention.get());
    }

    ~WorkspaceHistoryModelTest() override {
        // The queue closes first so that no further navigation gets a turn, and then the lease is
        // given back. Waiting for the callback matters: it writes to a local variable, and the
        // release still needs the repository and the library.
        queue.beginClosingAndDrain([] {});
        bool closed = false;
        retention->close([&] { closed = true; });
        pumpUntil([&] { return closed; });
    }

    template <typename Condition>
    bool pumpUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            pumpEvents();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    void start() {
        model->start(*coordinator);
        // The state arrives through the event loop, so the tests have to wait for it before they
        // read entries. A failed ASSERT ends just this helper, not the test that called it.
        ASSERT_TRUE(pumpUntil([&] { return model->state().has_value(); }));
    }

    // A counter change committed through the coordinator, as an editor's save would.
    void commit(const std::string& requestID, std::int64_t counter) {
        // Read on the test thread and copied into the worker, so the request names the revision
        // that was current when the commit began.
        const std::int64_t revision = store->revision();
        auto future = std::async(std::launch::async, [&, revision] {
            return coordinator->transactSceneMutationIntent(
                testing::counterRequest(requestID, revision, counter),
                testing::counterOperations(counter), testing::revisionOutput(), {});
        });
        // A wait of zero polls the future, so this thread keeps handling events while the worker
        // commits.
        ASSERT_TRUE(pumpUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
        // Rethrows a failed commit here, so that it does not surface later as a puzzling revision.
        future.get();
        pumpEvents();  // the history notification
    }

    void awaitIdle() {
        ASSERT_TRUE(pumpUntil([&] { return !model->isProcessing(); }));
    }

    StepOutcome automationStep(Direction direction, const std::string& requestID) {
        std::optional<StepOutcome> outcome;
        // Sends the store's present revision as the expected one. Tests that need a stale or
        // repeated revision call navigateForAutomation themselves.
        model->navigateForAutomation({kHistoryProject, store->revision(), requestID,
                                      scene::SceneOperationAuthor::automation, direction},
                                     [&](StepOutcome result) { outcome = std::move(result); });
        EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }));
        return std::move(*outcome);
    }

    RecordingEditor& editor(WorkspaceEditorKind kind) {
        // The cast holds because the fixture registers nothing but RecordingEditor objects, one
        // for each of the eight kinds.
        return static_cast<RecordingEditor&>(*editors.editor(kind));
    }

    const std::vector<std::string> kReloadOrder = {"camera", "background", "audio",  "environment",
                                                   "labels", "appearance", "device", "timeline"};

    // The order of these members matters. They are destroyed from the bottom up, so the model goes
    // before the editors, queue and coordinator it works with, and the temporary library goes
    // last, after the repository that uses its files.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    SceneDocument opened;
    std::unique_ptr<WorkspaceDocumentStore> store;
    std::unique_ptr<SceneHistoryJournal> journal;
    std::unique_ptr<WorkspaceHistoryAssetRetentionController> retention;
    WorkspaceSceneHistoryActionMapping mapping;
    std::unique_ptr<repository::WorkspaceMutationCoordinator> coordinator;
    WorkspaceMutationIntentQueue queue;
    std::vector<std::string> reloads;
    std::vector<std::unique_ptr<RecordingEditor>> editorObjects;
    WorkspaceEditorRegistry editors;
    std::unique_ptr<WorkspaceHistoryModel> model;
};

TEST_F(WorkspaceHistoryModelTest, StartLoadsTheJournalAndFollowsEveryCommit) {
    EXPECT_FALSE(model->state());
    EXPECT_FALSE(model->canUndo());
    model->select("history_anything");  // before the first state: nothing happens
    EXPECT_FALSE(model->isProcessing());

    start();
    // The one entry is the baseline, the document as it was opened. It counts as an entry but
    // cannot be undone.
    EXPECT_EQ(model->state()->entries.size(), 1u);
    EXPECT_FALSE(model->canUndo());

    commit("req-1", 10);
    ASSERT_EQ(model->state()->entries.size(), 2u);
    EXPECT_EQ(model->state()->entries.back().action.rawValue, "canvas");
    EXPECT_TRUE(model->canUndo());
    EXPECT_FALSE(model->canRedo());

    const WorkspaceHistoryPanelConfiguration configuration = model->panelConfiguration();
    ASSERT_EQ(configuration.entries.size(), 2u);
    EXPECT_EQ(configuration.entries[0].kind, WorkspaceHistoryPanelEntry::Kind::baseline);
    EXPECT_EQ(configuration.entries[1].kind, WorkspaceHistoryPanelEntry::Kind::operation);
    // Entry ids are the request id behind a fixed prefix, which is how the tests below name a
    // journal position: req-1 becomes history_req-1.
    EXPECT_EQ(configuration.entries[1].id, "history_req-1");
    EXPECT_EQ(configuration.entries[1].title,
              WorkspaceHistoryModel::title(repository::SceneHistoryAction{"canvas"}));
    EXPECT_FALSE(configuration.entries[1].detail);
    EXPECT_EQ(configuration.currentEntryID, "history_req-1");
    EXPECT_TRUE(configuration.canUndo);
    EXPECT_FALSE(configuration.isProcessing);
}

TEST_F(WorkspaceHistoryModelTest, UndoAndRedoRestoreAndReloadEveryEditorInOrder) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);

    model->undo();
    EXPECT_TRUE(model->isProcessing());
    EXPECT_FALSE(model->panelConfiguration().canUndo);  // nothing starts while one runs
    awaitIdle();
    // Undo moves forward in revisions: the project opens at 1, the two commits make 2 and 3, and
    // the undo writes the content of req-1 as 4. The redo below makes 5.
    EXPECT_EQ(store->revision(), 4);
    EXPECT_EQ(counterOf(store->document()), 10);
    EXPECT_EQ(store->document(), library.documentOnDisk(kHistoryProject));
    EXPECT_EQ(reloads, kReloadOrder);
    EXPECT_EQ(model->state()->currentEntryID, "history_req-1");
    EXPECT_TRUE(model->canRedo());
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(queue.isPerforming());

    reloads.clear();
    // Goes through the panel's callback instead of the model's method, so the wiring of the
    // configuration is covered as well.
    model->panelConfiguration().onRedo();
    awaitIdle();
    EXPECT_EQ(counterOf(store->document()), 20);
    EXPECT_EQ(store->revision(), 5);
    EXPECT_EQ(reloads, kReloadOrder);
    EXPECT_FALSE(model->canRedo());
}

// An editor that does not tell its interactions apart fails closed: each unsaved edit, queued
// or not, holds every step back and undo and redo are not offered; the offer comes back, told,
// once the edits are saved. A kept change alone is no interaction: undo takes it back.
TEST_F(WorkspaceHistoryModelTest, UnsavedEditsOfAnEditorWithoutItsOwnAccountHoldStepsBack) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);
    // Leaves the journal in the middle, at req-1 with the baseline before it and req-2 after it.
    // Undo and redo are both possible then, so the refusals below can come from the edits alone.
    model->undo();
    awaitIdle();
    reloads.clear();
    int told = 0;
    QObject::connect(model.get(), &WorkspaceHistoryModel::liveInteractionChanged, model.get(),
                     [&] { ++told; });
    RecordingEditor& timeline = editor(WorkspaceEditorKind::timeline);
    struct Case {
        const char* name;
        bool queued;
    };
    for (const Case& row : {Case{"queued", true}, Case{"not queued", false}}) {
        SCOPED_TRACE(row.name);
        // Reset for each row, so the counts of one and two hold for both: one signal when the
        // offer goes away and one when it returns.
        told = 0;
        timeline.unsavedEdits = true;
        timeline.queuedSaves = row.queued;
        timeline.noteChanged();
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(model->canUndo());
        EXPECT_FALSE(model->canRedo());
        EXPECT_FALSE(model->panelConfiguration().canUndo);
        for (const auto& step :
             std::vector<std::function<void()>>{[&] { model->undo(); }, [&] { model->redo(); }}) {
            step();
            awaitIdle();
            EXPECT_EQ(model->state()->currentEntryID, "history_req-1");
            // A step that had slipped through would have committed revision 5.
            EXPECT_EQ(store->revision(), 4);
            EXPECT_TRUE(reloads.empty());
        }
        // The request id includes the row's name, so the second refusal cannot be a remembered
        // answer to the first.
        const StepOutcome refused =
            automationStep(Direction::redo, std::string("agent-") + row.name);
        ASSERT_FALSE(refused.succeeded());
        EXPECT_EQ(support::failureOfKind<ProjectOperationFailure>(refused.failure())->message,
                  WorkspaceHistoryModel::liveInteractionFailure().message);
        EXPECT_EQ(store->revision(), 4);

        timeline.unsavedEdits = false;
        timeline.queuedSaves = false;
        timeline.noteChanged();
        EXPECT_EQ(told, 2);
        EXPECT_TRUE(model->canUndo());
        EXPECT_TRUE(model->canRedo());
    }

    // A kept change (its save refused and shown) is not an open interaction: undo takes it back.
    timeline.unsavedEdits = true;
    timeline.keptChange = true;
    timeline.noteChanged();
    EXPECT_TRUE(model->canUndo());
    model->undo();
    // Checked before any event is pumped: the kept change is taken back inside undo itself. That
    // uses up the undo, so the journal stays at req-1 instead of moving to the baseline.
    EXPECT_FALSE(timeline.keptChange);
    EXPECT_FALSE(timeline.unsavedEdits);
    awaitIdle();
    EXPECT_EQ(model->state()->currentEntryID, "history_req-1");
}

TEST_F(WorkspaceHistoryModelTest, UndoAtTheBaselineRunsNothing) {
    start();
    model->undo();
    awaitIdle();
    EXPECT_EQ(store->revision(), 1);
    EXPECT_TRUE(reloads.empty());
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceHistoryModelTest, QuickSecondUndoIsIgnored) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);
    model->undo();
    // Dropped because the first undo is still running. Had it been queued, the journal would end
    // at the baseline with revision 5 instead of at req-1 with revision 4.
    model->undo();
    awaitIdle();
    pumpEvents();
    EXPECT_EQ(model->state()->currentEntryID, "history_req-1");
    EXPECT_EQ(store->revision(), 4);
}

TEST_F(WorkspaceHistoryModelTest, SelectingJumpsAndReloadsEvenWhenNothingChanged) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);
    // Returns the counter to 10, so the snapshot of req-1 has the same content as the current one
    // while still being a different journal entry.
    commit("req-3", 10);  // the same content as req-1

    model->select(model->state()->currentEntryID);  // the current entry: nothing
    model->select("history_unknown");
    EXPECT_FALSE(model->isProcessing());

    model->select("history_req-1");
    awaitIdle();
    EXPECT_EQ(model->state()->currentEntryID, "history_req-1");
    EXPECT_EQ(store->revision(), 4);  // the snapshot equals the project: nothing written
    // The journal position did change, so the reload runs although no revision was written.
    EXPECT_EQ(reloads, kReloadOrder);
}

TEST_F(WorkspaceHistoryModelTest, NavigationWaitsForTheTurnHeldByAnotherCommit) {
    start();
    commit("req-1", 10);
    bool held = false;
    WorkspaceMutationTurn heldTurn;
    // A free queue grants the turn inside this call, which is why held can be asserted without
    // pumping. The turn is moved out of the callback so that the test decides when it ends.
    queue.acquireTurn([&](WorkspaceMutationTurn turn, std::exception_ptr) {
        heldTurn = std::move(turn);
        held = true;
    });
    ASSERT_TRUE(held);

    model->undo();
    pumpEvents();
    // The navigation counts as running while it merely waits for its turn; the revision shows that
    // nothing has been written yet.
    EXPECT_TRUE(model->isProcessing());
    EXPECT_EQ(store->revision(), 2);

    heldTurn.release();
    awaitIdle();
    EXPECT_EQ(store->revision(), 3);
    EXPECT_EQ(counterOf(store->document()), -1);
}

TEST_F(WorkspaceHistoryModelTest, UseCaseFailureIsShownAndTheTurnReleased) {
    start();
    commit("req-1", 10);
    // Another process writes the project behind the workspace's back.
    repository.commitSceneMutationIntent(testing::counterRequest("outside", 2, 99),
                                         testing::counterOperations(99), testing::revisionOutput(),
                                         {});
    bool failureSignalled = false;
    QObject::connect(model.get(), &WorkspaceHistoryModel::failureChanged,
                     [&] { failureSignalled = true; });

    model->undo();
    awaitIdle();
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::revisionConflict);
    EXPECT_EQ(model->failure()->message, "The project changed before History could restore it.");
    EXPECT_TRUE(failureSignalled);
    EXPECT_TRUE(reloads.empty());
    // The turn must come back after a failure too, or each later commit and step would wait for
    // it.
    EXPECT_FALSE(queue.isPerforming());
    EXPECT_EQ(model->state(), journal->state());

    // The alert's dismissal clears it; the next navigation starts without it.
    model->setFailure(std::nullopt);
    EXPECT_FALSE(model->failure());
}

TEST_F(WorkspaceHistoryModelTest, ClosingWorkspaceEndsAWaitingNavigationSilently) {
    start();
    commit("req-1", 10);
    bool drained = false;
    queue.beginClosingAndDrain([&] { drained = true; });
    // Nothing is waiting in the queue, so the drain finishes inside the call.
    ASSERT_TRUE(drained);

    model->undo();
    awaitIdle();
    // The same refusal has two outcomes: the interactive undo ends without an alert, while the
    // automation step below must answer its caller and reports the cancellation.
    EXPECT_FALSE(model->failure());
    EXPECT_EQ(store->revision(), 2);

    const StepOutcome outcome = automationStep(Direction::undo, "step-closed");
    ASSERT_FALSE(outcome.succeeded());
    try {
        std::rethrow_exception(outcome.failure());
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::cancelled);
    }
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(model->isProcessing());
}

TEST_F(WorkspaceHistoryModelTest, FailingEditorReloadStopsTheSequenceAndShowsInternalFailure) {
    start();
    commit("req-1", 10);
    editor(WorkspaceEditorKind::environment).failsReload = true;

    model->undo();
    awaitIdle();
    // The sequence stops at the editor that throws; labels, appearance, device and timeline are
    // not asked to reload.
    EXPECT_EQ(reloads, (std::vector<std::string>{"camera", "background", "audio", "environment"}));
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(*model->failure(), WorkspaceHistoryModel::internalFailure());
    EXPECT_EQ(model->failure()->message, "Mirel could not navigate project history.");
    // The restored document stays committed; the editors that kept the old one are stale.
    EXPECT_EQ(store->revision(), 3);
    EXPECT_TRUE(editors.isStale(WorkspaceEditorKind::environment));
    EXPECT_TRUE(editors.isStale(WorkspaceEditorKind::timeline));
    EXPECT_FALSE(editors.isStale(WorkspaceEditorKind::audio));
    // Labels was never reached, so its saves are still measured against revision 2, the last one
    // it adopted, even though the project is now at 3.
    EXPECT_EQ(editors.expectedRevision(WorkspaceEditorKind::labels, 3), 2);
    EXPECT_EQ(model->state(), journal->state());
}

// A step the person took is announced once it is in the project and every editor has adopted
// it (a drag begun meanwhile then counts it as their own change); a step that fails, one an
// editor could not adopt, and the agent's automation step are not.
TEST_F(WorkspaceHistoryModelTest, OnlyThePersonsAdoptedStepIsAnnouncedAsLanded) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);
    std::vector<std::pair<std::int64_t, std::size_t>> landed;
    // Takes both values at the moment of the signal. Reading them after awaitIdle could not show
    // whether the announcement came before or after the reloads.
    QObject::connect(model.get(), &WorkspaceHistoryModel::personsStepLanded,
                     [&] { landed.emplace_back(counterOf(store->document()), reloads.size()); });

    model->undo();
    awaitIdle();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_EQ(landed[0].first, 10);
    // The list is not cleared in this test, so the count of eight fits the first step; later steps
    // add to it.
    EXPECT_EQ(landed[0].second, kReloadOrder.size()) << "announced after every editor adopted it";

    model->redo();
    awaitIdle();
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(landed[1].first, 20);

    // The journal stood at req-2 after the redo, so this step leads to req-1 and leaves one more
    // undo, down to the baseline, for the failing editor.
    ASSERT_TRUE(automationStep(Direction::undo, "step-1").succeeded());
    EXPECT_EQ(landed.size(), 2u) << "the agent's step is another writer's";

    editor(WorkspaceEditorKind::environment).failsReload = true;
    model->undo();
    awaitIdle();
    ASSERT_TRUE(model->failure());
    // This step was committed, yet an editor did not adopt it, and that alone is enough to keep it
    // from being announced.
    EXPECT_EQ(landed.size(), 2u);
    editor(WorkspaceEditorKind::environment).failsReload = false;
    model->setFailure(std::nullopt);

    // Another process wrote the project: the undo fails and nothing landed.
    commit("req-3", 30);
    // Uses the store's revision so that the repository accepts the write. Afterwards the disk is
    // one ahead of the store, and the undo fails on that difference.
    repository.commitSceneMutationIntent(testing::counterRequest("outside", store->revision(), 99),
                                         testing::counterOperations(99), testing::revisionOutput(),
                                         {});
    model->undo();
    awaitIdle();
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(landed.size(), 2u);
}

TEST_F(WorkspaceHistoryModelTest, AutomationStepReturnsTheResultAndReloadsOnlyOnChange) {
    start();
    StepOutcome nothing = automationStep(Direction::undo, "step-1");
    ASSERT_TRUE(nothing.succeeded());
    // Having nothing to undo is a success for automation: the result says unchanged and keeps
    // revision 1.
    EXPECT_FALSE(nothing.get().changed);
    EXPECT_EQ(nothing.get().revision, 1);
    EXPECT_TRUE(reloads.empty());
    EXPECT_FALSE(model->isProcessing());

    commit("req-1", 10);
    StepOutcome undone = automationStep(Direction::undo, "step-2");
    ASSERT_TRUE(undone.succeeded());
    EXPECT_TRUE(undone.get().changed);
    EXPECT_EQ(undone.get().revision, 3);
    EXPECT_EQ(undone.get().direction, Direction::undo);
    // The result carries the history after the step, and the model must show that same state.
    EXPECT_EQ(model->state(), undone.get().history);
    EXPECT_EQ(reloads, kReloadOrder);
    EXPECT_FALSE(model->failure());
}

TEST_F(WorkspaceHistoryModelTest, RepeatedStepAfterLaterCommitsKeepsTheCurrentHistory) {
    start();
    commit("req-1", 10);
    StepOutcome first = automationStep(Direction::undo, "step-1");
    ASSERT_TRUE(first.succeeded());
    commit("req-2", 30);
    reloads.clear();

    // The same request again: the caller gets the remembered answer, while the panel keeps
    // showing the journal as it is and no editor goes back to the old document.
    std::optional<StepOutcome> repeated;
    model->navigateForAutomation(
        {kHistoryProject, 2, "step-1", scene::SceneOperationAuthor::automation, Direction::undo},
        [&](StepOutcome outcome) { repeated = std::move(outcome); });
    ASSERT_TRUE(pumpUntil([&] { return repeated.has_value(); }));
    ASSERT_TRUE(repeated->succeeded());
    EXPECT_EQ(repeated->get(), first.get());
    EXPECT_EQ(model->state(), journal->state());
    // Taking over the remembered history would have moved the panel back to the baseline, where
    // the first step ended.
    EXPECT_EQ(model->state()->currentEntryID, "history_req-2");
    EXPECT_TRUE(reloads.empty());
    EXPECT_EQ(counterOf(store->document()), 30);
}

TEST_F(WorkspaceHistoryModelTest, AutomationFailuresReachTheCallerUnchanged) {
    start();
    commit("req-1", 10);
    editor(WorkspaceEditorKind::background).failsReload = true;
    const StepOutcome reloadFailed = automationStep(Direction::undo, "step-1");
    ASSERT_FALSE(reloadFailed.succeeded());
    // The editor's own exception type arrives, where the interactive path would have shown
    // internalFailure instead.
    EXPECT_THROW(std::rethrow_exception(reloadFailed.failure()), scene::SceneDomainFailure);
    EXPECT_FALSE(model->failure());  // nothing is shown on this path
    EXPECT_EQ(model->state(), journal->state());

    // A stale expected revision is the step's own failure.
    std::optional<StepOutcome> stale;
    model->navigateForAutomation(
        {kHistoryProject, 1, "step-2", scene::SceneOperationAuthor::automation, Direction::redo},
        [&](StepOutcome outcome) { stale = std::move(outcome); });
    ASSERT_TRUE(pumpUntil([&] { return stale.has_value(); }));
    try {
        std::rethrow_exception(stale->failure());
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The workspace changed before History navigation.");
        EXPECT_EQ(failure.currentRevision, 3);
    }
    EXPECT_FALSE(model->failure());
    EXPECT_FALSE(queue.isPerforming());
}

TEST_F(WorkspaceHistoryModelTest, OnlyOneNavigationRunsAtATime) {
    start();
    commit("req-1", 10);
    commit("req-2", 20);

    model->undo();
    std::optional<StepOutcome> busy;
    model->navigateForAutomation({kHistoryProject, store->revision(), "step-busy",
                                  scene::SceneOperationAuthor::automation, Direction::undo},
                                 [&](StepOutcome outcome) { busy = std::move(outcome); });
    // Answered inside the call, with no event pumped: a busy model refuses at once and does not
    // queue the step.
    ASSERT_TRUE(busy.has_value());
    try {
        std::rethrow_exception(busy->failure());
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, WorkspaceHistoryModel::busyFailure());
        EXPECT_EQ(failure.message, "Workspace History is already navigating.");
    }
    awaitIdle();
    EXPECT_EQ(model->state()->currentEntryID, "history_req-1");

    // An interactive undo during an automation step is ignored.
    std::optional<StepOutcome> stepped;
    model->navigateForAutomation({kHistoryProject, store->revision(), "step-3",
                                  scene::SceneOperationAuthor::automation, Direction::undo},
                                 [&](StepOutcome outcome) { stepped = std::move(outcome); });
    // The automation step marks the model as busy in the same way, so the two paths exclude each
    // other in both directions.
    EXPECT_TRUE(model->isProcessing());
    model->undo();
    ASSERT_TRUE(pumpUntil([&] { return stepped.has_value(); }));
    awaitIdle();
    pumpEvents();
    EXPECT_FALSE(model->canUndo());
    // The commits made 2 and 3, the first undo 4 and the automation step 5. The refused step and
    // the ignored undo added nothing.
    EXPECT_EQ(store->revision(), 5);  // two steps in all
}

TEST_F(WorkspaceHistoryModelTest, HistoryRecordingFailureOfTheCoordinatorIsShown) {
    start();
    auto future = std::async(std::launch::async, [&] {
        // The id is one the journal refuses. The future is just polled and never read, so what the
        // test sees is the failure that reaches the model by way of the event loop.
        coordinator->recordHistory("bad..id", repository::SceneHistoryAction{"canvas"},
                                   store->document());
    });
    ASSERT_TRUE(pumpUntil([&] { return future.wait_for(0s) == std::future_status::ready; }));
    pumpEvents();
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::invalidRequestID);
}

TEST_F(WorkspaceHistoryModelTest, TitlesFollowTheInterfaceLanguageOnEveryRead) {
    start();
    commit("req-1", 10);
    const auto titles = [&] {
        std::vector<QString> read;
        // Builds a new configuration on each call, so a title kept from an earlier language would
        // show up.
        for (const WorkspaceHistoryPanelEntry& entry : model->panelConfiguration().entries) {
            read.push_back(entry.title);
        }
        return read;
    };
    const std::string previous = support::InterfaceLanguage::currentLocaleIdentifier();
    support::InterfaceLanguage::setCurrentLocaleIdentifier("zh-Hans");
    EXPECT_EQ(titles(),
              (std::vector<QString>{QString::fromUtf8("打开项目"), QString::fromUtf8("画布")}));
    EXPECT_EQ(WorkspaceHistoryModel::title(repository::SceneHistoryAction{"cameraAnimationEasing"}),
              QString::fromUtf8("相机缓动"));
    support::InterfaceLanguage::setCurrentLocaleIdentifier("fr");
    // There are no titles for this locale, so the English ones are used.
    EXPECT_EQ(titles(), (std::vector<QString>{"Opened Project", "Canvas"}));
    // The language is shared by the whole process, so it must be put back for the tests that
    // follow. The checks above use EXPECT, which goes on after a failure and still reaches this
    // line.
    support::InterfaceLanguage::setCurrentLocaleIdentifier(previous);
}

// Stands apart from the fixture because the fixture adds the package to the library, and here it
// has to be absent.
TEST(WorkspaceHistoryModelStartTest, RetentionFailureAtStartIsShownAndLeavesNoState) {
    ensureWorkspaceTestApplication();
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    // The package is missing, so no retention lease can be taken.
    const SceneDocument opened =
        repository::testing::RepositoryTestLibrary::document(kHistoryProject, 1);
    WorkspaceDocumentStore store(opened);
    SceneHistoryJournal journal(opened, 100, 33554432);
    WorkspaceHistoryAssetRetentionController retention(repository, journal, kHistoryProject);
    WorkspaceSceneHistoryActionMapping mapping;
    repository::WorkspaceMutationCoordinator coordinator(repository, repository, repository,
                                                         repository, journal, retention, store,
                                                         mapping, kHistoryProject);
    WorkspaceMutationIntentQueue queue;
    WorkspaceEditorRegistry editors;
    auto model = WorkspaceSessionHistoryFactory::makeModel(kHistoryProject, journal, coordinator,
                                                           queue, store, editors, &retention);
    model->start(coordinator);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the failure and not for a state, because no state will come. The deadline turns a
    // missing failure into a failed assertion below.
    while (!model->failure() && std::chrono::steady_clock::now() < deadline) {
        pumpEvents();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, Code::projectNotFound);
    // Without a lease the model does not publish the journal, so undo, redo and select have no
    // state to work on.
    EXPECT_FALSE(model->state());
    EXPECT_FALSE(queue.isPerforming());
}

}  // namespace
}  // namespace mirel::workspace
