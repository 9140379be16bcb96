/*
 * Exercises the journal that keeps document snapshots in order with a cursor for undo and redo,
 * within a limit on entries and on encoded bytes. Recording appends an entry and moves the cursor;
 * navigation takes two steps, a plan that changes nothing and a completion that is refused if the
 * journal changed in between. Merged steps follow the same plan and complete pattern, but add an
 * entry instead of moving the cursor, for histories in which another writer has recorded too. The
 * helpers derive IDs and documents from a revision number, so revision 2 gives request "req-2",
 * entry "history_req-2" and a document that can be rebuilt for comparison.
 */
#include "Mirel/Workspace/History/SceneHistoryJournal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/UUID.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/History/HistoryTestProject.h"

namespace mirel::workspace {
namespace {

using repository::RecordSceneHistoryRequest;
using repository::SceneHistoryAction;
using repository::SceneHistoryState;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::failureOf;
using testing::kHistoryProject;
using Code = ProjectOperationFailure::Code;

// Equal arguments give equal documents, and different revisions give different ones. The tests
// rely on both when they compare retained snapshots with freshly built documents.
SceneDocument documentAt(std::int64_t revision, const std::string& projectID = kHistoryProject) {
    SceneDocument document = repository::testing::RepositoryTestLibrary::document(
        projectID, revision, "Revision " + std::to_string(revision));
    // A time derived from the revision, not the clock, keeps repeated calls equal: revision 2 is
    // always 1700000002 seconds after the epoch.
    document.metadata.updatedAt =
        std::chrono::system_clock::time_point(std::chrono::seconds(1700000000 + revision));
    return document;
}

// A document whose compact JSON is at least `padding` bytes longer than the plain one.
SceneDocument paddedDocument(std::int64_t revision, std::size_t padding) {
    SceneDocument document = documentAt(revision);
    // The letter x needs no escaping in JSON, so each one adds exactly one byte; the key and its
    // punctuation come on top, hence "at least".
    document.extensionFields.set("padding", scene::JSONValue(std::string(padding, 'x')));
    return document;
}

// The request ID follows from the revision, so calling this twice with the same arguments gives an
// identical repeat, while another action for the same revision gives a reused ID with different
// content.
RecordSceneHistoryRequest requestAt(std::int64_t revision, const std::string& action = "canvas") {
    return RecordSceneHistoryRequest{"req-" + std::to_string(revision), SceneHistoryAction{action},
                                     documentAt(revision)};
}

// Keeps the order of the state, oldest entry first, so a single comparison covers both which
// entries remain and their order.
std::vector<std::string> entryIDs(const SceneHistoryState& state) {
    std::vector<std::string> ids;
    for (const auto& entry : state.entries) {
        ids.push_back(entry.id);
    }
    return ids;
}

// Applies the workspace limits. The journal is constructed directly in the caller's variable, so
// returning it requires neither a copy nor a move.
SceneHistoryJournal workspaceJournal(const SceneDocument& baseline = documentAt(1)) {
    return SceneHistoryJournal(baseline, SceneHistoryJournal::kWorkspaceMaximumSemanticEntries,
                               SceneHistoryJournal::kWorkspaceMaximumEncodedBytes);
}

TEST(SceneHistoryJournalTest, NewJournalHoldsOnlyTheOpenedBaseline) {
    SceneHistoryJournal journal = workspaceJournal();
    const SceneHistoryState state = journal.state();
    ASSERT_EQ(state.entries.size(), 1u);
    const auto& baseline = state.entries.front();
    EXPECT_EQ(baseline.action.rawValue, "openedProject");
    EXPECT_TRUE(baseline.isBaseline);
    EXPECT_EQ(baseline.revision, 1);
    EXPECT_EQ(baseline.timestamp, documentAt(1).metadata.updatedAt);
    // The baseline comes from no request, so its ID is generated: the 8 characters of "history_"
    // plus a 36-character UUID. The length is asserted first because substr(8) below relies on it.
    ASSERT_EQ(baseline.id.size(), std::string("history_").size() + 36);
    EXPECT_TRUE(baseline.id.starts_with("history_"));
    const std::string uuid = baseline.id.substr(8);
    EXPECT_TRUE(support::isCanonicalUUID(uuid));
    // The UUID must use lowercase hexadecimal digits, which is checked separately from its
    // canonical form.
    for (char character : uuid) {
        EXPECT_FALSE(character >= 'A' && character <= 'F');
    }
    EXPECT_EQ(state.currentEntryID, baseline.id);
    EXPECT_FALSE(state.canUndo);
    EXPECT_FALSE(state.canRedo);
    // With a single entry there is nothing on either side of the cursor, so both targets are
    // empty, in line with the two flags.
    EXPECT_FALSE(journal.undoTargetEntryID());
    EXPECT_FALSE(journal.redoTargetEntryID());
    EXPECT_EQ(journal.retainedDocuments(), std::vector<SceneDocument>{documentAt(1)});
}

TEST(SceneHistoryJournalTest, RecordingAppendsAndMovesTheCursor) {
    SceneHistoryJournal journal = workspaceJournal();
    const SceneHistoryState state = journal.record(requestAt(2, "deviceColor"));
    ASSERT_EQ(state.entries.size(), 2u);
    const auto& entry = state.entries.back();
    // The entry ID is the request ID behind the "history_" prefix, which lets later tests name
    // entries without looking them up.
    EXPECT_EQ(entry.id, "history_req-2");
    EXPECT_EQ(entry.action.rawValue, "deviceColor");
    EXPECT_EQ(entry.revision, 2);
    // The entry takes its time from the document's updatedAt, not from the moment of recording.
    EXPECT_EQ(entry.timestamp, documentAt(2).metadata.updatedAt);
    EXPECT_FALSE(entry.isBaseline);
    EXPECT_EQ(state.currentEntryID, "history_req-2");
    EXPECT_TRUE(state.canUndo);
    EXPECT_FALSE(state.canRedo);
    // The undo target is the entry just before the cursor, here the baseline.
    EXPECT_EQ(journal.undoTargetEntryID(), state.entries.front().id);
    EXPECT_EQ(journal.state(), state);
}

// A request sent a second time with the same ID, action and document is answered with the current
// state. It must not act as a new record, which would drop the redo entries.
TEST(SceneHistoryJournalTest, IdenticalRepeatChangesNothingEvenAfterUndo) {
    SceneHistoryJournal journal = workspaceJournal();
    journal.record(requestAt(2));
    journal.record(requestAt(3));
    const auto plan = journal.navigationPlan("history_req-2");
    const SceneHistoryState afterUndo = journal.completeNavigation(plan);

    // The generation is read through a plan, and planning does not change it. Equal values before
    // and after the repeat show that plans made earlier stay valid.
    const auto before = journal.navigationPlan("history_req-3").generation;
    // The cursor stays on "history_req-2" even though the repeated request belongs to the entry
    // after it.
    EXPECT_EQ(journal.record(requestAt(3)), afterUndo);
    EXPECT_EQ(journal.navigationPlan("history_req-3").generation, before);
    EXPECT_EQ(journal.state(), afterUndo);
}

TEST(SceneHistoryJournalTest, ReusedIdentifierWithOtherContentIsRefused) {
    SceneHistoryJournal journal = workspaceJournal();
    journal.record(requestAt(2, "canvas"));
    const SceneHistoryState before = journal.state();

    // Both requests reuse "req-2": one differs only in its action, the other only in the
    // document's name. Either difference is enough for a refusal.
    RecordSceneHistoryRequest otherAction = requestAt(2, "camera");
    RecordSceneHistoryRequest otherDocument = requestAt(2);
    otherDocument.document.metadata.name = "Changed";
    for (const auto& request : {otherAction, otherDocument}) {
        const ProjectOperationFailure failure = failureOf([&] { journal.record(request); });
        EXPECT_EQ(failure, SceneHistoryJournal::reusedRequestFailure());
        EXPECT_EQ(failure.message, "The history request identifier was already used.");
    }
    // Unlike record, this check has no content to compare, so an ID already in the journal is
    // refused outright.
    EXPECT_EQ(failureOf([&] { journal.validateNewRequestID("req-2"); }).code,
              Code::requestIDReused);
    EXPECT_NO_THROW(journal.validateNewRequestID("req-3"));
    // A malformed ID gets a different code from a used one, so callers can tell the two apart.
    EXPECT_EQ(failureOf([&] { journal.validateNewRequestID("bad..id"); }).code,
              Code::invalidRequestID);
    EXPECT_EQ(journal.state(), before);
}

TEST(SceneHistoryJournalTest, RecordingAfterUndoDropsTheRedoEntries) {
    SceneHistoryJournal journal = workspaceJournal();
    // Revisions 2 to 4 plus the baseline make four entries.
    for (std::int64_t revision = 2; revision <= 4; ++revision) {
        journal.record(requestAt(revision));
    }
    journal.completeNavigation(journal.navigationPlan("history_req-2"));
    EXPECT_TRUE(journal.state().canRedo);
    EXPECT_EQ(journal.redoTargetEntryID(), "history_req-3");
    EXPECT_EQ(journal.retainedDocuments().size(), 4u);  // redo snapshots stay retained

    const SceneHistoryState state = journal.record(requestAt(5));
    // "history_req-3" and "history_req-4" lay after the cursor and are dropped before the new
    // entry is appended, so the history stays one straight line.
    EXPECT_EQ(entryIDs(state), (std::vector<std::string>{state.entries.front().id, "history_req-2",
                                                         "history_req-5"}));
    EXPECT_FALSE(state.canRedo);
    // Snapshots leave together with their entries; keeping revisions 3 and 4 would hold on to
    // documents that can no longer be reached.
    EXPECT_EQ(journal.retainedDocuments(),
              (std::vector<SceneDocument>{documentAt(1), documentAt(2), documentAt(5)}));
}

TEST(SceneHistoryJournalTest, EntryBeyondTheLimitTurnsTheOldestEntryIntoTheBaseline) {
    SceneHistoryJournal journal = workspaceJournal();
    // Remembers the generated ID, since it cannot be read from the journal once the entry is
    // evicted.
    const std::string openedID = journal.state().currentEntryID;
    // Revisions 2 to 101 are 100 records, which together with the baseline fill the history to 101
    // entries. The limit counts only the entries after the baseline.
    for (std::int64_t revision = 2; revision <= 101; ++revision) {
        journal.record(requestAt(revision));
    }
    EXPECT_EQ(journal.state().entries.size(), 101u);
    EXPECT_TRUE(journal.state().entries.front().isBaseline);

    // One record too many: the opened baseline goes and the entry for revision 2 takes its place,
    // so the count stays at 101.
    const SceneHistoryState state = journal.record(requestAt(102));
    ASSERT_EQ(state.entries.size(), 101u);
    const auto& baseline = state.entries.front();
    // The promoted entry keeps its ID, revision and timestamp. Only its action and baseline flag
    // change, because the step that led to it can no longer be undone.
    EXPECT_EQ(baseline.id, "history_req-2");
    EXPECT_EQ(baseline.action.rawValue, "openedProject");
    EXPECT_TRUE(baseline.isBaseline);
    EXPECT_EQ(baseline.revision, 2);
    EXPECT_EQ(baseline.timestamp, documentAt(2).metadata.updatedAt);
    EXPECT_EQ(state.currentEntryID, "history_req-102");
    EXPECT_EQ(journal.retainedDocuments().front(), documentAt(2));

    // The evicted entry can no longer be navigated to.
    const ProjectOperationFailure failure =
        failureOf([&] { (void)journal.navigationPlan(openedID); });
    EXPECT_EQ(failure, SceneHistoryJournal::unknownEntryFailure());
    EXPECT_EQ(failure.message, "The requested history entry is no longer available.");
}

TEST(SceneHistoryJournalTest, SnapshotBytesBoundTheHistory) {
    const std::int64_t plain = SceneHistoryJournal::encodedByteCount(documentAt(1));
    // Room for three plain snapshots.
    SceneHistoryJournal journal(documentAt(1), 100, plain * 3 + 50);
    journal.record(requestAt(2));
    journal.record(requestAt(3));
    EXPECT_EQ(journal.state().entries.size(), 3u);
    // The fourth snapshot goes over the budget, so the oldest one is evicted and revision 2
    // becomes the baseline, just as with the entry limit.
    journal.record(requestAt(4));
    SceneHistoryState state = journal.state();
    EXPECT_EQ(entryIDs(state),
              (std::vector<std::string>{"history_req-2", "history_req-3", "history_req-4"}));
    EXPECT_TRUE(state.entries.front().isBaseline);

    // A snapshot larger than the whole budget survives alone, as the baseline.
    state = journal.record(RecordSceneHistoryRequest{"req-big", SceneHistoryAction{"canvas"},
                                                     paddedDocument(5, plain * 4)});
    // The padding alone is four times the plain size, above the budget of about three. Eviction
    // stops at the newest entry, so the journal is never left empty and the cursor always has an
    // entry to point at.
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_EQ(state.entries.front().id, "history_req-big");
    EXPECT_EQ(state.entries.front().action.rawValue, "openedProject");
    EXPECT_TRUE(state.entries.front().isBaseline);
    EXPECT_FALSE(state.canUndo);
    EXPECT_FALSE(state.canRedo);
}

TEST(SceneHistoryJournalTest, DocumentsOfAnotherProjectAreRefused) {
    SceneHistoryJournal journal = workspaceJournal();
    const SceneHistoryState before = journal.state();
    RecordSceneHistoryRequest foreign = requestAt(2);
    // Everything else in the request is valid, so only the project ID can cause the refusal.
    foreign.document.projectID = "project_other";
    for (const ProjectOperationFailure& failure :
         {failureOf([&] { journal.record(foreign); }),
          failureOf([&] { journal.resetBaseline(foreign.document); })}) {
        EXPECT_EQ(failure, SceneHistoryJournal::unrelatedProjectFailure());
        EXPECT_EQ(failure.code, Code::projectNotFound);
    }
    // A refusal leaves entries, cursor and flags as they were, on both paths.
    EXPECT_EQ(journal.state(), before);
}

TEST(SceneHistoryJournalTest, InvalidRequestIdentifierOrUnwritableDocumentChangesNothing) {
    SceneHistoryJournal journal = workspaceJournal();
    const SceneHistoryState before = journal.state();
    RecordSceneHistoryRequest invalid = requestAt(2);
    invalid.requestID = "";
    EXPECT_EQ(failureOf([&] { journal.record(invalid); }).code, Code::invalidRequestID);

    SceneDocument unwritable = documentAt(2);
    // Building the value succeeds although its text is no number; the problem appears only when
    // the document is encoded. That gives a document the journal can receive but not write.
    unwritable.extensionFields.set("bad", scene::JSONValue::rawNumber("not a number"));
    const ProjectOperationFailure failure = failureOf([&] {
        journal.record(
            RecordSceneHistoryRequest{"req-2", SceneHistoryAction{"canvas"}, unwritable});
    });
    EXPECT_EQ(failure, SceneHistoryJournal::historyEncodingFailure());
    // Resetting has to encode the new baseline before discarding the old history, otherwise this
    // failure would cost the user the existing entries.
    EXPECT_EQ(failureOf([&] { journal.resetBaseline(unwritable); }),
              SceneHistoryJournal::historyEncodingFailure());
    EXPECT_EQ(journal.state(), before);
    // The constructor applies the same rule, so a journal cannot start from a baseline whose size
    // is unknown.
    EXPECT_THROW(SceneHistoryJournal(unwritable, 100, 1000), ProjectOperationFailure);
}

TEST(SceneHistoryJournalTest, ResetKeepsOnlyTheNewBaseline) {
    SceneHistoryJournal journal = workspaceJournal();
    const std::string openedID = journal.state().currentEntryID;
    journal.record(requestAt(2));
    // Taken before the reset, to show below that a plan does not outlive the history it was made
    // for.
    const auto stalePlan = journal.navigationPlan("history_req-2");
    const SceneHistoryState state = journal.resetBaseline(documentAt(7));
    ASSERT_EQ(state.entries.size(), 1u);
    EXPECT_TRUE(state.entries.front().isBaseline);
    EXPECT_EQ(state.entries.front().action.rawValue, "openedProject");
    // The baseline takes the revision of the new document; numbering does not start over.
    EXPECT_EQ(state.entries.front().revision, 7);
    EXPECT_TRUE(state.entries.front().id.starts_with("history_"));
    // A reset generates a new ID even for a baseline, so an ID kept from before cannot be mistaken
    // for the new entry.
    EXPECT_NE(state.entries.front().id, openedID);
    EXPECT_EQ(journal.retainedDocuments(), std::vector<SceneDocument>{documentAt(7)});
    EXPECT_EQ(failureOf([&] { journal.completeNavigation(stalePlan); }),
              SceneHistoryJournal::changedDuringNavigationFailure());
}

TEST(SceneHistoryJournalTest, NavigationCompletesOnlyAnUnchangedPlan) {
    SceneHistoryJournal journal = workspaceJournal();
    journal.record(requestAt(2));
    const std::string baselineID = journal.state().entries.front().id;

    const auto plan = journal.navigationPlan(baselineID);
    // The plan carries the target's index and document, so the caller has the snapshot at hand
    // before the cursor moves.
    EXPECT_EQ(plan.targetIndex, 0u);
    EXPECT_EQ(plan.targetDocument, documentAt(1));
    EXPECT_EQ(journal.state().currentEntryID, "history_req-2");  // planning changes nothing

    // Only now does the cursor move. The later entry stays in place and becomes available for
    // redo.
    const SceneHistoryState undone = journal.completeNavigation(plan);
    EXPECT_EQ(undone.currentEntryID, baselineID);
    EXPECT_FALSE(undone.canUndo);
    EXPECT_TRUE(undone.canRedo);

    // The same plan twice, or a plan made before a record, is refused and changes nothing.
    const ProjectOperationFailure twice = failureOf([&] { journal.completeNavigation(plan); });
    EXPECT_EQ(twice, SceneHistoryJournal::changedDuringNavigationFailure());
    // The failure does not claim that the project was left unchanged, so a caller must not read it
    // that way.
    EXPECT_FALSE(twice.projectUnchanged);
    // This plan points at index 1, the entry for revision 2. The record that follows drops that
    // entry and puts revision 3 at the same index, so completing the plan by position alone would
    // land on the wrong document.
    const auto redoPlan = journal.navigationPlan("history_req-2");
    journal.record(requestAt(3));
    EXPECT_EQ(failureOf([&] { journal.completeNavigation(redoPlan); }),
              SceneHistoryJournal::changedDuringNavigationFailure());
    EXPECT_EQ(journal.state().currentEntryID, "history_req-3");
}

// The coordinator records from its thread while the model reads on another: every read sees a
// whole state.
TEST(SceneHistoryJournalTest, ConcurrentRecordsAndReadsSeeConsistentStates) {
    // A limit of 20 makes eviction start early, so most of the 198 records also replace the
    // baseline while the other thread reads.
    SceneHistoryJournal journal(documentAt(1), 20,
                                SceneHistoryJournal::kWorkspaceMaximumEncodedBytes);
    std::thread writer([&] {
        for (std::int64_t revision = 2; revision < 200; ++revision) {
            journal.record(requestAt(revision));
        }
    });
    // The reads are not paced against the writer, so the checks hold for any moment, including
    // before the first record and after the last.
    for (int read = 0; read < 2000; ++read) {
        const SceneHistoryState state = journal.state();
        ASSERT_FALSE(state.entries.empty());
        // Twenty entries plus the baseline. A count of 22 would mean that a read saw the append
        // before the eviction.
        ASSERT_LE(state.entries.size(), 21u);
        // Nothing is undone here, so in a whole state the cursor is on the newest entry. A read
        // between appending and moving the cursor would break this.
        EXPECT_EQ(state.currentEntryID, state.entries.back().id);
        EXPECT_TRUE(state.entries.front().isBaseline);
        EXPECT_EQ(journal.retainedDocuments().empty(), false);
    }
    // The last record is certain to be in the journal only after the join.
    writer.join();
    EXPECT_EQ(journal.state().entries.back().id, "history_req-199");
}

// After another writer wrote, undo takes the person's own newest step not taken back yet (never
// an undo, never the other writer's write) and redo the newest undo until the person changes
// something new; while the person's own change is newest, undo moves the cursor as before.
TEST(SceneHistoryJournalTest, MergedStepsTakeThePersonsOwnNewestStep) {
    SceneHistoryJournal journal = workspaceJournal();
    // Stands for a write by another writer. It differs from requestAt in its ID prefix and its
    // action, and its document is built the same way.
    const auto outside = [](std::int64_t revision) {
        return RecordSceneHistoryRequest{"external_revision_" + std::to_string(revision),
                                         SceneHistoryAction{"timeline"}, documentAt(revision)};
    };
    // Turns a missing plan into "none", so one comparison covers both whether there is a plan and
    // which step it takes.
    const auto stepOf = [](const std::optional<SceneHistoryJournal::MergedStepPlan>& plan) {
        return plan ? plan->stepEntryID : std::string("none");
    };
    journal.record(requestAt(2));
    EXPECT_EQ(stepOf(journal.mergedUndoPlan()), "none");  // the person's change is newest
    journal.record(requestAt(3));
    // From here the newest entry is not the person's own, which is what makes a merged undo plan
    // available.
    journal.record(outside(4));

    const auto undo = journal.mergedUndoPlan();
    ASSERT_TRUE(undo.has_value());
    // The plan passes over the newest entry, revision 4. Its two documents are the snapshots
    // around the person's step, 2 and 3, so they describe that step alone and not the other
    // writer's change.
    EXPECT_EQ(undo->stepEntryID, "history_req-3");
    EXPECT_EQ(undo->before, documentAt(2));
    EXPECT_EQ(undo->after, documentAt(3));
    EXPECT_FALSE(undo->isRedo);
    // Completing the step records the resulting document as a new entry, "history_undo-1", and
    // leaves the older entries in place.
    journal.completeMergedStep(*undo, "undo-1", documentAt(5));
    journal.record(outside(6));
    // The undo is passed over: the next undo takes the person's older step.
    EXPECT_EQ(stepOf(journal.mergedUndoPlan()), "history_req-2");
    const auto redo = journal.mergedRedoPlan();
    ASSERT_TRUE(redo.has_value());
    // Redo names the undo entry as its step, not "history_req-3", because it works by taking that
    // undo back.
    EXPECT_EQ(redo->stepEntryID, "history_undo-1");
    EXPECT_TRUE(redo->isRedo);
    EXPECT_TRUE(journal.state().canRedo);

    // A plan the journal moved past is refused; a new change of the person's ends redo.
    journal.record(requestAt(7));
    // The redo plan was made before revision 7 was recorded, so it is refused by the same rule as
    // a stale navigation plan.
    EXPECT_EQ(failureOf([&] { journal.completeMergedStep(*redo, "redo-1", documentAt(8)); }),
              SceneHistoryJournal::changedDuringNavigationFailure());
    EXPECT_EQ(stepOf(journal.mergedRedoPlan()), "none");
    EXPECT_FALSE(journal.state().canRedo);
}

// Steps the person undid stay for redo when another writer writes next: redo puts back the oldest
// undone step first, then the next; undo never moves the cursor off a merged step, and once nothing
// of the person's is left it takes back the other writer's write.
TEST(SceneHistoryJournalTest, UndoneStepsOutliveAnOutsideWriteAndMergedStepsNeverMoveTheCursor) {
    SceneHistoryJournal journal = workspaceJournal();
    journal.record(requestAt(2));
    journal.record(requestAt(3));
    // These two navigations undo both steps by moving the cursor back to the baseline, so no undo
    // entries are recorded. The next record comes from the other writer and must not discard the
    // undone steps the way the person's own change would.
    journal.completeNavigation(journal.navigationPlan("history_req-2"));
    journal.completeNavigation(journal.navigationPlan(journal.state().entries.front().id));
    journal.record(RecordSceneHistoryRequest{"external_revision_6", SceneHistoryAction{"timeline"},
                                             documentAt(6)});

    for (const auto& [step, before, after] :
         {std::tuple{"req-2", 2, 1}, std::tuple{"req-3", 3, 2}}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(journal.state().canRedo);
        const auto redo = journal.mergedRedoPlan();
        ASSERT_TRUE(redo.has_value());
        EXPECT_TRUE(redo->isRedo);
        // The documents run backwards because a redo takes back an undo: undoing "req-2" led from
        // revision 2 to revision 1, so before is 2 and after is 1.
        EXPECT_EQ(redo->before, documentAt(before));
        EXPECT_EQ(redo->after, documentAt(after));
        // The results get revisions 7 and 8, from 2 + 5 and 3 + 5, which lie above the other
        // writer's revision 6.
        journal.completeMergedStep(*redo, std::string("redo-") + step, documentAt(before + 5));
    }
    EXPECT_FALSE(journal.mergedRedoPlan().has_value());

    // Both redos are taken back by undo, newest first; then the other writer's write.
    for (const char* step :
         {"history_redo-req-3", "history_redo-req-2", "history_external_revision_6"}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(journal.state().canUndo);
        // canUndo is true although there is no entry to move the cursor to. A caller that looked
        // only at the target would wrongly conclude that nothing can be undone.
        EXPECT_EQ(journal.undoTargetEntryID(), std::nullopt);
        const auto undo = journal.mergedUndoPlan();
        ASSERT_TRUE(undo.has_value());
        EXPECT_EQ(undo->stepEntryID, step);
        // The undo entries recorded here are passed over on the next round, so the loop works its
        // way down to older steps and does not undo its own undos.
        journal.completeMergedStep(*undo, std::string("undo-") + step, documentAt(20));
    }
    // All three steps are taken back. The baseline is no step, so no plan is left and canUndo
    // turns false with it.
    EXPECT_FALSE(journal.mergedUndoPlan().has_value());
    EXPECT_FALSE(journal.state().canUndo);
}

}  // namespace
}  // namespace mirel::workspace
