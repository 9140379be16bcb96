#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Repository/Transactions/PersistedSceneMutationCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommitTransacting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {
struct SceneMutationIntentTransactionRequest;
struct SceneMutationTransactionKey;
}  // namespace mirel::scene

namespace mirel::support {
class FileLock;
}

namespace mirel::repository {

class ProjectLibraryLayout;
class ProjectLockManager;
class ProjectDocumentStore;
class SceneMutationTransactionReceiptStore;
struct SceneMutationTransactionReceipt;

// The durable steps of a changed scene transaction, in the order they reach the disk.
enum class SceneMutationTransactionStep { preparedReceiptWritten, documentWritten, committed };

// Commits scene operations to a project as one receipted, idempotent transaction under the
// project's exclusive lock: a repeated request key with the same request replays its stored
// output, the same key with other input is refused, and otherwise the operations are applied to
// the loaded document, the prepared receipt, the document and the committed receipt are written
// in that order, and the stored output is returned. A failure before the prepared receipt leaves
// every file as it was; one after it is settled here or, when the process stops, by the recovery
// that runs inside the next mutation lock of the project.
class SceneMutationTransactionProcessor final : public scene::SceneMutationIntentTransacting,
                                                public scene::SceneMutationIntentCommitTransacting {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using SupersededMediaRemoval =
        std::function<void(const scene::SceneDocument& previous,
                           const scene::SceneDocument& current, const std::filesystem::path&)>;
    // The response payload bytes of the committed document and the transaction result.
    using ResponseBuilder = std::function<std::string(
        const scene::SceneDocument&, const scene::SceneMutationTransactionResult&)>;

    struct Options {
        // The time of the transaction's operations; the system clock when empty.
        Clock clock;
        // Deletes the media copies the committed document no longer refers to; called after a
        // commit that replaced the document. Its failures are ignored (nothing is deleted then).
        SupersededMediaRemoval removeSupersededProjectMedia;
        // Called after each durable step of a changed transaction; lets tests stop the process at
        // a step boundary.
        std::function<void(SceneMutationTransactionStep)> stepCompleted;
    };

    SceneMutationTransactionProcessor(const ProjectLibraryLayout& layout,
                                      const ProjectLockManager& locks,
                                      const ProjectDocumentStore& documents);
    SceneMutationTransactionProcessor(const ProjectLibraryLayout& layout,
                                      const ProjectLockManager& locks,
                                      const ProjectDocumentStore& documents, Options options);

    // The output read back from its stored form. Throws ProjectOperationFailure only.
    scene::JSONValue transactSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override;

    // The same commit, also returning the document, the operations and whether it replayed.
    // Throws ProjectOperationFailure only.
    scene::SceneMutationIntentCommit commitSceneMutationIntent(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) override;

    // Validates and fingerprints the request, takes the project's mutation lock (which settles
    // an interrupted transaction and removes orphaned media staging first) and runs the locked
    // mutation. One that gave its write up because the lock file was removed or replaced, with
    // nothing of it on disk, is made again at once under the lock taken anew, a bounded number of
    // times. Throws unmapped errors.
    PersistedSceneMutationCommit performSceneMutationIntentTransaction(
        const scene::SceneMutationIntentTransactionRequest& request,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) const;

    // The transaction proper; the caller holds the project's exclusive lock `lock`, which is asked
    // before each write whether its file still stands at the lock path. `landsOnNewerRevision`:
    // a project past `expectedRevision` is built on (the commit names the document it met)
    // instead of refused.
    PersistedSceneMutationCommit performLockedSceneMutation(
        const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
        scene::SceneOperationAuthor author, const std::string& requestFingerprint,
        const SceneMutationTransactionReceiptStore& store,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const ResponseBuilder& buildResponse, std::stop_token stop, const support::FileLock& lock,
        bool landsOnNewerRevision = false) const;

private:
    // The steps of a locked transaction, in the order of its durable writes.
    struct LockedMutation;
    // Thrown by a locked transaction that gave its write up, with nothing of it on disk, because
    // its lock file was removed or replaced (or its document replaced) while it held it.
    struct NothingWrittenUnderLostLock;
    // performLockedSceneMutation, which throws NothingWrittenUnderLostLock for such a give-up.
    PersistedSceneMutationCommit performLockedSceneMutationOnce(
        const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
        scene::SceneOperationAuthor author, const std::string& requestFingerprint,
        const SceneMutationTransactionReceiptStore& store,
        const scene::SceneMutationOperationsBuilder& buildOperations,
        const ResponseBuilder& buildResponse, std::stop_token stop, const support::FileLock& lock,
        bool landsOnNewerRevision) const;
    // A committed receipt of the key: its stored answer, or the key-reused failure. Without one,
    // an unsettled note of the key (see replayUnsettled).
    std::optional<PersistedSceneMutationCommit> replayCommitted(
        const scene::SceneMutationTransactionKey& key, const std::string& requestFingerprint,
        const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
        const support::FileLock& lock, scene::SceneOperationAuthor author,
        const scene::SceneMutationOperationsBuilder& buildOperations) const;
    // An earlier call of the key could not tell whether its change landed: the request is
    // answered as made (and its commit recorded) when the project provably holds that change,
    // made afresh when it provably does not, and told again that the change needs recovery while
    // neither is known, so that it is never applied twice nor refused for a change made. Where
    // the journal cannot tell, the document can: the same request that changes nothing in it is
    // answered as made. Another input under the key is refused as a reuse unless the earlier
    // change provably is not there.
    std::optional<PersistedSceneMutationCommit> replayUnsettled(
        const scene::SceneMutationTransactionKey& key, const std::string& requestFingerprint,
        const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
        const support::FileLock& lock, scene::SceneOperationAuthor author,
        const scene::SceneMutationOperationsBuilder& buildOperations) const;
    // Whether the operations `buildOperations` makes of `current`, applied to it as a transaction
    // would, leave it as it is (its update time aside). False when they cannot be made or applied.
    bool requestChangesNothing(const scene::SceneDocument& current,
                               const scene::SceneMutationTransactionKey& key,
                               scene::SceneOperationAuthor author,
                               const scene::SceneMutationOperationsBuilder& buildOperations) const;
    // Checks the revision, builds and applies the operations and makes the result.
    void applyOperations(LockedMutation& mutation, scene::SceneOperationAuthor author,
                         const scene::SceneMutationOperationsBuilder& buildOperations,
                         std::stop_token stop) const;
    // The durable steps after the operations were applied.
    PersistedSceneMutationCommit performAppliedSceneMutation(LockedMutation& mutation,
                                                             const std::string& requestFingerprint,
                                                             const ResponseBuilder& buildResponse,
                                                             std::stop_token stop) const;
    // Encodes the committed document (its staging and fingerprint start on worker threads) and
    // the receipt with its response.
    void prepareReceipt(LockedMutation& mutation, const std::string& requestFingerprint,
                        const ResponseBuilder& buildResponse) const;
    // A transaction that changed nothing: its committed receipt alone.
    PersistedSceneMutationCommit recordUnchanged(LockedMutation& mutation) const;
    // The first durable write: the prepared receipt, which embeds the committed document. A
    // failure while the lock is lost is kept in the mutation for settling.
    void writePreparedReceipt(LockedMutation& mutation) const;
    // The second: the document, with the committed receipt beside it; a failure is kept in the
    // mutation for settling.
    void writeDocumentAndCommittedReceipt(LockedMutation& mutation, std::stop_token stop) const;
    // Refuses to go on (the revision conflict, with the revision on disk) unless the project's
    // lock path still names the file `lock` holds and "project.json" is the file the mutation
    // loaded: a lock file removed while it was held lets another process lock a new one and
    // commit, and this commit must not write over that one.
    void verifyStillHolding(const LockedMutation& mutation) const;
    // The last: the committed receipt recorded and the prepared one removed.
    PersistedSceneMutationCommit completeCommit(LockedMutation& mutation) const;
    // After a failed document write: completes the transaction when the document landed, rolls
    // the receipts back when the previous document is intact, and refuses the journal otherwise.
    // A transaction whose lock file was removed or replaced first takes the lock again (waiting
    // for whoever locked the new file), so that what it reports is what that writer left.
    // The unsettled note of a transaction that went before its outcome is known stays (for the
    // same request sent again); one whose outcome became known goes.
    PersistedSceneMutationCommit settleFailedDocumentWrite(LockedMutation& mutation) const;
    PersistedSceneMutationCommit lookAtFailedDocumentWrite(LockedMutation& mutation) const;
    // Writes the unsettled note of the mutation's change, in its committed form (see
    // SceneMutationTransactionReceiptStore::writeUnsettled), trying again a few times; true once it
    // is down.
    bool noteUnsettled(LockedMutation& mutation) const;
    // Removes the note the mutation wrote; `onlyOnceRecorded`: only where the committed receipt
    // of the request is there to answer in its place.
    void forgetNote(LockedMutation& mutation, bool onlyOnceRecorded) const;
    // The settling while a lock stands; `checkHolding` throws LostProjectWrite, before any change
    // of the journal, once it no longer does. `lockLost`: the lock was lost since the mutation
    // began.
    PersistedSceneMutationCommit settleFailedDocumentWriteHolding(
        LockedMutation& mutation, bool lockLost, const std::function<void()>& checkHolding) const;
    // The outcome told when the settling cannot look under a lock any more: "needs recovery"
    // while the prepared receipt may still be rolled forward; once this transaction removed its
    // receipt, which no recovery lands afterwards, what the disk holds.
    PersistedSceneMutationCommit settledWithoutLock(LockedMutation& mutation) const;
    // The prepared receipt went and nothing recorded the commit, but `onDisk` (null: unreadable)
    // may hold the change: told made, with the commit recorded, where it provably does; else told
    // that the change needs recovery, leaving an unsettled note for the same request sent again.
    // `checkHolding` (null when no lock is held) comes before the record is written.
    PersistedSceneMutationCommit settledUnrecorded(LockedMutation& mutation,
                                                   const scene::SceneDocument* onDisk,
                                                   const std::function<void()>* checkHolding) const;

    std::chrono::system_clock::time_point now() const;
    void reached(SceneMutationTransactionStep step) const;
    const ProjectLibraryLayout& layout_;
    const ProjectLockManager& locks_;
    const ProjectDocumentStore& documents_;
    Options options_;
};

}  // namespace mirel::repository
