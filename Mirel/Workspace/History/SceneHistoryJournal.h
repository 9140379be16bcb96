#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::workspace {

// The undo history of one open workspace, in memory only: whole-document snapshots, oldest first,
// the first being the baseline, and a cursor at the snapshot the workspace's document shows. It is
// bounded by a number of recorded entries besides the baseline and by the total size of the
// snapshots written as compact JSON; the oldest snapshots go first, and the oldest one left
// becomes the baseline. A generation counter, raised by every record, reset and completed
// navigation, lets a navigation notice that the history changed while its restore was committed.
//
// Thread-safe: every call runs whole under the journal's lock (the coordinator records from its
// thread while the history model reads on the main thread). Snapshots are measured outside the
// lock, so the main thread never waits for an encoding. Every failure is a
// ProjectOperationFailure and leaves the journal as it was.
class SceneHistoryJournal final : public repository::SceneHistoryJournaling {
public:
    // What a navigation carries from planning to completion.
    struct NavigationPlan {
        std::int64_t generation = 0;
        std::size_t targetIndex = 0;
        std::string targetEntryID;
        scene::SceneDocument targetDocument;
    };

    // A step of the person's taken back, or a taking-back taken back, after another writer
    // wrote: it is landed per field onto the document as it is now rather than by moving the
    // cursor, which would take the other writer's newer entries back with it.
    struct MergedStepPlan {
        std::int64_t generation = 0;
        // The entry whose change is taken back.
        std::string stepEntryID;
        repository::SceneHistoryAction action;
        // The document before that change and the document it produced.
        scene::SceneDocument before;
        scene::SceneDocument after;
        // True for a redo: the step taken back is itself a taking-back.
        bool isRedo = false;
    };

    // Each entry's identifier: this prefix and the request identifier of its change.
    static constexpr std::string_view kEntryIDPrefix = "history_";
    // The workspace's limits: 100 entries besides the baseline and 32 MiB of snapshots.
    static constexpr int kWorkspaceMaximumSemanticEntries = 100;
    static constexpr std::int64_t kWorkspaceMaximumEncodedBytes = 33554432;

    // The baseline is the opened document. Throws `historyEncodingFailure` when it cannot be
    // written as JSON.
    SceneHistoryJournal(scene::SceneDocument baseline, int maximumSemanticEntries,
                        std::int64_t maximumEncodedBytes);

    repository::SceneHistoryState state() const;
    // Every snapshot, oldest first: the baseline, and the redo entries after the cursor too.
    std::vector<scene::SceneDocument> retainedDocuments() const override;
    // The entry before the cursor, none at the baseline.
    std::optional<std::string> undoTargetEntryID() const;
    // The entry after the cursor, none at the newest entry.
    std::optional<std::string> redoTargetEntryID() const;

    // The request identifier rule, then `reusedRequestFailure` for an identifier that already
    // names an entry.
    void validateNewRequestID(const std::string& requestID) override;
    // Appends the committed document as the entry "history_" + request identifier, dropping the
    // redo entries first, then enforces the limits. The same identifier with the same action and
    // an equal document changes nothing and returns the current state; with anything else it is
    // `reusedRequestFailure`. A document of another project is `unrelatedProjectFailure`.
    repository::SceneHistoryState record(
        const repository::RecordSceneHistoryRequest& request) override;
    // Discards every entry and keeps `document` as the only, baseline, entry.
    repository::SceneHistoryState resetBaseline(const scene::SceneDocument& document) override;

    // When the current entry is a write adopted from outside (another writer wrote since the
    // person's last step) or a merged step: the person's newest step not taken back yet; none
    // when there is no such step or the current entry is a change of the person's (undo then
    // moves the cursor). From a merged step with no such step left: the newest write from outside
    // not taken back yet, and none when there is none (nothing to undo).
    std::optional<MergedStepPlan> mergedUndoPlan() const;
    // The newest merged taking-back not taken back itself, as long as the person made no new
    // change since; none otherwise.
    std::optional<MergedStepPlan> mergedRedoPlan() const;
    // Appends the committed result of a merged step as the entry "history_" + `requestID`, with
    // the action of the step taken back, and marks that step taken back. Refuses with
    // `changedDuringNavigationFailure` a plan the journal no longer matches.
    repository::SceneHistoryState completeMergedStep(const MergedStepPlan& plan,
                                                     const std::string& requestID,
                                                     const scene::SceneDocument& committed);
    // Whether an entry is a write adopted from outside the workspace.
    static bool isOutsideEntryID(std::string_view entryID);

    // The plan for the entry with that identifier; `unknownEntryFailure` when there is none.
    NavigationPlan navigationPlan(const std::string& targetEntryID) const;
    // Moves the cursor onto the plan's target once its snapshot has been restored; refuses with
    // `changedDuringNavigationFailure` a plan the journal no longer matches (another record,
    // reset or navigation came in between).
    repository::SceneHistoryState completeNavigation(const NavigationPlan& plan);

    // The journal's own failures; none carries a current revision.
    static const scene::ProjectOperationFailure& unknownEntryFailure();
    static const scene::ProjectOperationFailure& unrelatedProjectFailure();
    static const scene::ProjectOperationFailure& reusedRequestFailure();
    static const scene::ProjectOperationFailure& historyEncodingFailure();
    static const scene::ProjectOperationFailure& changedDuringNavigationFailure();

    // The size of a document written as compact JSON; `historyEncodingFailure` when it cannot be.
    static std::int64_t encodedByteCount(const scene::SceneDocument& document);

private:
    struct Node {
        repository::SceneHistoryEntry entry;
        scene::SceneDocument document;
        std::int64_t encodedByteCount = 0;
        // A merged undo or redo (after another writer wrote) of another entry's change, and
        // whether this entry's own change was taken back that way since.
        enum class Step { change, mergedUndo, mergedRedo };
        Step step = Step::change;
        bool takenBack = false;
    };

    std::optional<MergedStepPlan> mergedPlanLocked(bool redo) const;
    // Before the write from outside `entryID` is appended: the person's steps undone past the
    // cursor are kept for a merged redo rather than dropped.
    void keepUndoneStepsForRedoLocked(const std::string& entryID,
                                      const scene::SceneDocument& document);

    enum class RecordCheck { append, repeat };

    static Node baselineNode(scene::SceneDocument document, std::int64_t encodedByteCount);
    // Steps of recording that read the journal: the project, then the entry identifier.
    RecordCheck checkRecord(const repository::RecordSceneHistoryRequest& request,
                            const std::string& entryID) const;
    repository::SceneHistoryState stateLocked() const;
    void enforceLimits();
    void evictOldest();

    const std::int64_t maximumSemanticEntries_;
    const std::int64_t maximumEncodedBytes_;

    mutable std::mutex mutex_;
    std::vector<Node> nodes_;
    std::size_t cursor_ = 0;
    std::int64_t generation_ = 0;
};

}  // namespace mirel::workspace
