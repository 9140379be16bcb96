/*
 * Drives history navigation against a project on disk, checking three things after a call: the
 * answer, the revision on disk and the journal's cursor. The fixture commits two counter edits
 * straight through the repository and records them in the journal, so each test starts at revision
 * 3 with the cursor on the newest entry. Navigation by entry goes through a restorer that wraps
 * the repository; a step picks the entry from a direction and hands over to that navigation. A
 * restore appends a new revision, so expected revisions grow even when going back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryUseCase.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepUseCase.h"
#include "Mirel/Workspace/History/SceneHistoryJournal.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/History/HistoryTestProject.h"

namespace mirel::workspace {
namespace {

using repository::SceneHistoryAction;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneOperationAuthor;
using testing::counterOf;
using testing::failureOf;
using testing::kHistoryProject;
using Code = ProjectOperationFailure::Code;
using Direction = WorkspaceHistoryStepDirection;

// A restorer that answers with whatever the test makes of the repository's answer.
class AlteringRestorer : public repository::SceneHistoryRestoring {
public:
    // Keeps only a reference, so the wrapped restorer must outlive this object; in the fixture the
    // repository is declared earlier for that reason.
    explicit AlteringRestorer(repository::SceneHistoryRestoring& inner) : inner_(inner) {}
    repository::SceneHistoryRestoreCommit restoreSceneHistory(
        const repository::RestoreSceneHistoryRequest& request, std::stop_token stop) override {
        // Counted before forwarding, so a restore that throws is counted too.
        ++calls;
        // The inner restore has finished before the answer is altered. An alteration therefore
        // changes only what the caller is told, not what was written to disk.
        repository::SceneHistoryRestoreCommit commit = inner_.restoreSceneHistory(request, stop);
        // An unset function tests false and the answer passes through unchanged; calling it unset
        // would throw std::bad_function_call.
        if (alter) {
            alter(commit);
        }
        return commit;
    }
    // Stays in force for later restores until a test replaces it.
    std::function<void(repository::SceneHistoryRestoreCommit&)> alter;
    int calls = 0;

private:
    repository::SceneHistoryRestoring& inner_;
};

// A project at revision 1 with two committed counter changes (revisions 2 and 3), each recorded
// in the journal as the coordinator would.
class HistoryNavigationUseCasesTest : public ::testing::Test {
protected:
    // Members are built in declaration order, which this setup relies on: the library exists
    // before the repository takes its root, and opened_ adds the package before the journal takes
    // the opened document. The step use case gets a callback instead of a document, so it reads
    // the disk as it is at the time of the call.
    HistoryNavigationUseCasesTest()
        : opened_(openedDocument(library)),
          journal(opened_, 100, 33554432),
          restorer(repository),
          navigate(journal, restorer),
          step(journal, navigate, [this] { return library.documentOnDisk(kHistoryProject); }) {
        // Each commit must name the revision then on disk: 1 becomes 2 with counter 10, then 2
        // becomes 3 with counter 20.
        commit("req-1", 1, 10);
        commit("req-2", 2, 20);
        // The first entry is the opened snapshot. Its identifier comes from no request here, so
        // tests look it up instead of spelling it out.
        baselineID = journal.state().entries.front().id;
    }

    static SceneDocument openedDocument(const repository::testing::RepositoryTestLibrary& library) {
        library.addPackage(kHistoryProject, 1);
        return library.documentOnDisk(kHistoryProject);
    }

    // Goes to the repository directly and not through the restorer, so restorer.calls is still 0
    // when a test begins. The journal entry is then found under "history_" plus the request
    // identifier, such as "history_req-1".
    void commit(const std::string& requestID, std::int64_t expectedRevision, std::int64_t counter) {
        const scene::SceneMutationIntentCommit committed = repository.commitSceneMutationIntent(
            testing::counterRequest(requestID, expectedRevision, counter),
            testing::counterOperations(counter), testing::revisionOutput(), {});
        journal.record({requestID, SceneHistoryAction{"canvas"}, committed.document});
    }

    NavigateSceneHistoryRequest requestTo(const std::string& target, std::int64_t expectedRevision,
                                          const std::string& requestID = "history_nav") const {
        return {kHistoryProject, expectedRevision, requestID, SceneOperationAuthor::human, target};
    }

    NavigateWorkspaceHistoryStepRequest stepRequest(Direction direction,
                                                    std::int64_t expectedRevision,
                                                    const std::string& requestID) const {
        return {kHistoryProject, expectedRevision, requestID, SceneOperationAuthor::automation,
                direction};
    }

    // Reads the package again on each call, so an assertion sees what was really written.
    SceneDocument onDisk() const { return library.documentOnDisk(kHistoryProject); }

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    SceneDocument opened_;
    SceneHistoryJournal journal;
    AlteringRestorer restorer;
    NavigateSceneHistoryUseCase navigate;
    NavigateWorkspaceHistoryStepUseCase step;
    std::string baselineID;
};

// Follows one cursor through undo, redo and a jump: revisions run 3, 4, 5, 6 while the counter
// goes 20, 10, 20 and then none.
TEST_F(HistoryNavigationUseCasesTest, UndoAndRedoRestoreSnapshotsAsReceiptedTransactions) {
    const NavigateSceneHistoryResult undone = navigate.execute(requestTo("history_req-1", 3), {});
    EXPECT_TRUE(undone.changed);
    EXPECT_EQ(undone.projectID, kHistoryProject);
    EXPECT_EQ(undone.requestID, "history_nav");
    EXPECT_EQ(undone.previousRevision, 3);
    EXPECT_EQ(undone.revision, 4);
    EXPECT_EQ(undone.document, onDisk());
    EXPECT_EQ(counterOf(undone.document), 10);
    EXPECT_EQ(undone.history.currentEntryID, "history_req-1");
    EXPECT_TRUE(undone.history.canRedo);
    // The entry keeps the revision it was recorded with.
    EXPECT_EQ(undone.history.entries[1].revision, 2);

    // The same request again finds the project moved on and writes nothing a second time.
    const ProjectOperationFailure repeated =
        failureOf([&] { navigate.execute(requestTo("history_req-1", 3), {}); });
    // The repeat still expects revision 3, but the undo has moved the project to 4. Navigation by
    // entry keeps no receipt, unlike a step, so the repeat fails instead of returning the first
    // result.
    EXPECT_EQ(repeated.code, Code::revisionConflict);
    EXPECT_EQ(repeated.currentRevision, 4);
    EXPECT_EQ(onDisk().revision, 4);

    const NavigateSceneHistoryResult redone =
        navigate.execute(requestTo("history_req-2", 4, "history_redo"), {});
    EXPECT_TRUE(redone.changed);
    EXPECT_EQ(redone.revision, 5);
    EXPECT_EQ(counterOf(onDisk()), 20);
    EXPECT_EQ(redone.history.currentEntryID, "history_req-2");
    EXPECT_FALSE(redone.history.canRedo);

    // A jump straight to the opened snapshot.
    const NavigateSceneHistoryResult jumped =
        navigate.execute(requestTo(baselineID, 5, "history_jump"), {});
    EXPECT_EQ(jumped.revision, 6);
    // The opened package holds no counter, which counterOf reports as -1.
    EXPECT_EQ(counterOf(onDisk()), -1);
    EXPECT_FALSE(jumped.history.canUndo);
}

// The cursor already stands on the target, so the call succeeds with equal previous and new
// revisions instead of writing an identical snapshot as revision 4.
TEST_F(HistoryNavigationUseCasesTest, NavigatingToTheCurrentEntryCommitsNothing) {
    const NavigateSceneHistoryResult result = navigate.execute(requestTo("history_req-2", 3), {});
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.previousRevision, 3);
    EXPECT_EQ(result.revision, 3);
    EXPECT_EQ(result.document, onDisk());
    EXPECT_EQ(result.history, journal.state());
    EXPECT_EQ(result.history.currentEntryID, "history_req-2");
}

TEST_F(HistoryNavigationUseCasesTest, InvalidRequestsAreRefusedBeforeAnythingIsCommitted) {
    struct Case {
        NavigateSceneHistoryRequest request;
        Code code;
        std::string message;
    };
    NavigateSceneHistoryRequest otherProject = requestTo("history_req-1", 3);
    otherProject.projectID = "other";
    NavigateSceneHistoryRequest badRequestID = requestTo("history_req-1", 3, "bad..id");
    // Each case spoils one field of a request that would otherwise fit. The bad targets are an
    // empty name after the prefix, a missing prefix, a double dot, and a well-formed entry the
    // journal doesn't hold. Several share the revisionConflict code, so the message is what tells
    // them apart.
    const std::vector<Case> cases = {
        {otherProject, Code::projectNotFound, "The selected project identity is invalid."},
        {requestTo("history_req-1", -1), Code::revisionConflict,
         "The selected project revision is invalid."},
        {badRequestID, Code::invalidRequestID, "The request identifier is invalid."},
        {requestTo("history_", 3), Code::revisionConflict,
         "The requested history entry is invalid."},
        {requestTo("req-1", 3), Code::revisionConflict, "The requested history entry is invalid."},
        {requestTo("history_a..b", 3), Code::revisionConflict,
         "The requested history entry is invalid."},
        {requestTo("history_gone", 3), Code::revisionConflict,
         "The requested history entry is no longer available."},
    };
    // Plain auto makes a copy, so the later comparison is against the state before the loop.
    const auto before = journal.state();
    for (const Case& testCase : cases) {
        const ProjectOperationFailure failure =
            failureOf([&] { navigate.execute(testCase.request, {}); });
        EXPECT_EQ(failure.code, testCase.code) << testCase.message;
        EXPECT_EQ(failure.message, testCase.message);
    }
    // Zero calls shows that each refusal came before the restorer was reached, not from the
    // repository.
    EXPECT_EQ(restorer.calls, 0);
    EXPECT_EQ(onDisk().revision, 3);
    EXPECT_EQ(journal.state(), before);
}

TEST_F(HistoryNavigationUseCasesTest, StaleRevisionOrStopLeavesProjectAndCursorAlone) {
    // The request expects revision 2 while the disk is at 3; the failure carries the 3 so that a
    // caller can catch up.
    const ProjectOperationFailure conflict =
        failureOf([&] { navigate.execute(requestTo("history_req-1", 2), {}); });
    EXPECT_EQ(conflict.code, Code::revisionConflict);
    EXPECT_EQ(conflict.currentRevision, 3);

    std::stop_source stop;
    stop.request_stop();
    // Stop was requested before the call. Here it surfaces as a project failure with the cancelled
    // code, whereas a step lets OperationCancelled through.
    const ProjectOperationFailure cancelled =
        failureOf([&] { navigate.execute(requestTo("history_req-1", 3), stop.get_token()); });
    EXPECT_EQ(cancelled.code, Code::cancelled);
    EXPECT_EQ(cancelled.message, "The project operation was cancelled.");

    EXPECT_EQ(onDisk().revision, 3);
    EXPECT_EQ(journal.state().currentEntryID, "history_req-2");
}

TEST_F(HistoryNavigationUseCasesTest, CommitThatDoesNotRestoreTheSnapshotIsRefused) {
    using Commit = repository::SceneHistoryRestoreCommit;
    // Each alteration breaks one fact that the answer must agree on with the request or the
    // snapshot, so no single check can cover for another.
    const std::vector<std::function<void(Commit&)>> alterations = {
        [](Commit& commit) { commit.document.metadata.name = "Something else"; },
        [](Commit& commit) { commit.previousRevision += 1; },
        [](Commit& commit) { commit.requestID = "history_other"; },
        [](Commit& commit) { commit.document.revision += 1; },
        [](Commit& commit) { commit.changed = false; },
    };
    int index = 0;
    for (const auto& alteration : alterations) {
        restorer.alter = alteration;
        const std::string requestID = "history_bad" + std::to_string(index++);
        // Always a target that differs from the project, so the repository writes it.
        const SceneDocument current = onDisk();
        // The disk moves although the cursor doesn't, so the target is chosen from the counter on
        // disk. Round one finds 20, restores "history_req-1" and leaves 10 at revision 4; round
        // two finds 10, restores "history_req-2" and leaves 20 at revision 5.
        const std::string target = counterOf(current) == 10 ? "history_req-2" : "history_req-1";
        const ProjectOperationFailure failure = failureOf(
            [&] { navigate.execute(requestTo(target, current.revision, requestID), {}); });
        EXPECT_EQ(failure, NavigateSceneHistoryUseCase::inconsistentCommitFailure());
        // The restore reached the disk before its answer was rejected, so the failure must not
        // claim an unchanged project.
        EXPECT_FALSE(failure.projectUnchanged);
        EXPECT_EQ(journal.state().currentEntryID, "history_req-2");  // the cursor stays
        EXPECT_EQ(onDisk().revision, current.revision + 1);          // the snapshot was written
    }
}

TEST_F(HistoryNavigationUseCasesTest, StepWithNothingToRedoSucceedsAndIsRemembered) {
    const NavigateWorkspaceHistoryStepResult result =
        step.execute(stepRequest(Direction::redo, 3, "step-1"), {});
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.previousRevision, 3);
    EXPECT_EQ(result.revision, 3);
    EXPECT_EQ(result.direction, Direction::redo);
    EXPECT_EQ(result.requestID, "step-1");
    EXPECT_EQ(result.document, onDisk());
    EXPECT_EQ(result.history, journal.state());

    // An identical repeat returns an equal result, while the same identifier with another
    // direction is refused as reused.
    EXPECT_EQ(step.execute(stepRequest(Direction::redo, 3, "step-1"), {}), result);
    const ProjectOperationFailure reused =
        failureOf([&] { step.execute(stepRequest(Direction::undo, 3, "step-1"), {}); });
    EXPECT_EQ(reused, NavigateWorkspaceHistoryStepUseCase::reusedRequestFailure());
    EXPECT_EQ(restorer.calls, 0);
}

TEST_F(HistoryNavigationUseCasesTest, StepUndoesOnceAndAnswersARepeatFromItsReceipt) {
    const NavigateWorkspaceHistoryStepResult undone =
        step.execute(stepRequest(Direction::undo, 3, "step-undo"), {});
    EXPECT_TRUE(undone.changed);
    EXPECT_EQ(undone.revision, 4);
    EXPECT_EQ(undone.requestID, "step-undo");
    EXPECT_EQ(undone.direction, Direction::undo);
    EXPECT_EQ(undone.history.currentEntryID, "history_req-1");
    EXPECT_EQ(counterOf(onDisk()), 10);

    // The repeat still names revision 3 although the project is at 4. It succeeds because the
    // receipt is consulted before the revision is compared; otherwise a retry would fail or undo
    // twice.
    EXPECT_EQ(step.execute(stepRequest(Direction::undo, 3, "step-undo"), {}), undone);
    EXPECT_EQ(restorer.calls, 1);
    EXPECT_EQ(journal.state().currentEntryID, "history_req-1");

    // The repository saw the step's own identifier.
    const NavigateWorkspaceHistoryStepResult redone =
        step.execute(stepRequest(Direction::redo, 4, "step-redo"), {});
    EXPECT_EQ(redone.revision, 5);
    EXPECT_EQ(counterOf(onDisk()), 20);
}

TEST_F(HistoryNavigationUseCasesTest, StepRefusesAWorkspaceThatMovedOnOrBelongsElsewhere) {
    const ProjectOperationFailure changed =
        failureOf([&] { step.execute(stepRequest(Direction::undo, 2, "step-old"), {}); });
    EXPECT_EQ(changed.code, Code::revisionConflict);
    EXPECT_EQ(changed.message, "The workspace changed before History navigation.");
    EXPECT_EQ(changed.currentRevision, 3);
    EXPECT_EQ(changed.suggestedAction, "Inspect the current Revision and retry.");

    NavigateWorkspaceHistoryStepRequest foreign = stepRequest(Direction::undo, 3, "step-other");
    foreign.projectID = "project_other";
    EXPECT_EQ(failureOf([&] { step.execute(foreign, {}); }),
              NavigateWorkspaceHistoryStepUseCase::projectMismatchFailure());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(step.execute(stepRequest(Direction::undo, 3, "step-stop"), stop.get_token()),
                 support::OperationCancelled);

    // Failures are not remembered: the same identifier is carried out once the request fits.
    EXPECT_TRUE(step.execute(stepRequest(Direction::undo, 3, "step-old"), {}).changed);
    // Only the last step got as far as the restorer; the three refused ones stopped earlier.
    EXPECT_EQ(restorer.calls, 1);
}

TEST_F(HistoryNavigationUseCasesTest, OldestReceiptIsForgottenAfter128Newer) {
    // Runs 129 steps, 0 to 128, leaving 128 receipts newer than that of "step-0". Redo at the
    // newest entry changes nothing, so revision 3 fits all of them.
    for (int index = 0; index <= 128; ++index) {
        step.execute(stepRequest(Direction::redo, 3, "step-" + std::to_string(index)), {});
    }
    // "step-1" is still remembered, "step-0" is not: with the other direction it is carried out.
    EXPECT_THROW(step.execute(stepRequest(Direction::undo, 3, "step-1"), {}),
                 ProjectOperationFailure);
    // Must come after the "step-1" check: this success stores a receipt of its own, which would
    // push out "step-1", the oldest one left.
    const NavigateWorkspaceHistoryStepResult fresh =
        step.execute(stepRequest(Direction::undo, 3, "step-0"), {});
    EXPECT_TRUE(fresh.changed);
    EXPECT_EQ(fresh.direction, Direction::undo);
}

}  // namespace
}  // namespace mirel::workspace
