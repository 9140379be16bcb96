#include "Mirel/Repository/Transactions/SceneMutationTransactionProcessor.h"

#include "Mirel/Scene/Document/SceneValidationMemo.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Repository/Library/ProjectDocumentEncoder.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperation.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::SceneDocument;

namespace {

// The memory of the last prepared receipt this thread wrote, reused for the next one: a receipt
// embeds the whole document, and fresh memory of that size costs a page fault per page. The
// memory of a very large one is not kept.
constexpr std::size_t kMaximumKeptReceiptBufferBytes = 16777216;

// How often, and for how long after its first lock was taken, a transaction that gave up its
// write because its lock was lost is made again under a lock taken anew before it gives up.
constexpr int kMaximumLostLockAttempts = 16;
constexpr std::chrono::milliseconds kLostLockRetryBudget{600};

// How often the settling of a failed write takes the project lock again when the lock it holds
// keeps being removed or replaced.
constexpr int kMaximumSettlingRelocks = 16;
// How often it looks at the disk again, under a lock that stands or one taken again, while what
// it finds does not tell the outcome yet.
constexpr int kMaximumSettlingLooks = 64;
// How often an unsettled note is written before it is given up: a write whose temporary file went
// mid-write (the sweep of an older build that locked a new lock file) is tried again.
constexpr int kMaximumNoteWrites = 4;

std::string& receiptBuffer() {
    thread_local std::string buffer;
    return buffer;
}

// The fingerprint of a loaded document that the store does not know: the digest of its encoding,
// which is made first when the store does not know that either.
std::string computedFingerprint(const LoadedProjectDocument& loaded) {
    return loaded.encoding ? ProjectDocumentStore::encodedDocumentFingerprint(*loaded.encoding)
                           : ProjectDocumentStore::documentFingerprint(loaded.document);
}

// The loaded document's fingerprint: the one the store knew, else the one `computing` makes,
// else one made here.
std::string knownOrComputedFingerprint(const LoadedProjectDocument& loaded,
                                       BackgroundTask<std::string>& computing) {
    if (loaded.fingerprint) {
        return *loaded.fingerprint;
    }
    if (computing.valid()) {
        return computing.get();
    }
    return computedFingerprint(loaded);
}

}  // namespace
using scene::SceneMutationTransactionResult;
using scene::SceneOperationPayload;

// A transaction gave its write up for a lost lock or document, and provably nothing of it is on
// disk or can land later: `conflict` is what it tells unless it is made again.
struct SceneMutationTransactionProcessor::NothingWrittenUnderLostLock {
    scene::ProjectOperationFailure conflict;
};

SceneMutationTransactionProcessor::SceneMutationTransactionProcessor(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const ProjectDocumentStore& documents)
    : SceneMutationTransactionProcessor(layout, locks, documents, Options{}) {}

SceneMutationTransactionProcessor::SceneMutationTransactionProcessor(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const ProjectDocumentStore& documents, Options options)
    : layout_(layout), locks_(locks), documents_(documents), options_(std::move(options)) {}

std::chrono::system_clock::time_point SceneMutationTransactionProcessor::now() const {
    return options_.clock ? options_.clock() : std::chrono::system_clock::now();
}

void SceneMutationTransactionProcessor::reached(SceneMutationTransactionStep step) const {
    if (options_.stepCompleted) {
        options_.stepCompleted(step);
    }
}

scene::JSONValue SceneMutationTransactionProcessor::transactSceneMutationIntent(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    return commitSceneMutationIntent(request, buildOperations, buildResult, std::move(stop)).output;
}

scene::SceneMutationIntentCommit SceneMutationTransactionProcessor::commitSceneMutationIntent(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) {
    try {
        PersistedSceneMutationCommit persisted = performSceneMutationIntentTransaction(
            request, buildOperations, buildResult, std::move(stop));
        // The output is always the stored form, so a first answer and a replay are one value.
        scene::SceneMutationIntentCommit commit;
        commit.output =
            SceneMutationTransactionReceiptStore::decodeResponse(persisted.responsePayload);
        commit.transaction = std::move(persisted.result);
        commit.document = std::move(persisted.document);
        commit.operations = std::move(persisted.operations);
        commit.wasReplayed = persisted.wasReplayed;
        commit.metDocument = std::move(persisted.metDocument);
        return commit;
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

PersistedSceneMutationCommit
SceneMutationTransactionProcessor::performSceneMutationIntentTransaction(
    const scene::SceneMutationIntentTransactionRequest& request,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const scene::SceneMutationResultBuilder& buildResult, std::stop_token stop) const {
    SceneMutationTransactionValidator::validateSceneMutationTransactionHeader(
        request.key, request.expectedRevision);
    const fs::path package = layout_.packageURL(request.key.projectID);
    const SceneMutationTransactionReceiptStore store(package);
    // Before the lock: an oversized request fails without waiting for other writers.
    const std::string requestFingerprint =
        SceneMutationTransactionReceiptStore::requestFingerprint(request.toJSON());

    const ResponseBuilder buildResponse = [&buildResult](
                                              const SceneDocument& document,
                                              const SceneMutationTransactionResult& result) {
        return SceneMutationTransactionReceiptStore::encodeResponse(buildResult(document, result));
    };
    // A transaction that gave up because its lock file was removed or replaced wrote nothing
    // that can still land, so it is made again at once under the lock taken anew (on the document
    // as it is then), not handed back to wait for its caller's next turn. A lock that keeps being
    // broken ends the retries, and the person is told that the project could not be locked. A
    // retry meets the document as it then is: a change that may land on a newer revision is built
    // again on it (through the caller's own per-field rebuild), any other is refused there as a
    // conflict.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    for (int attempt = 1;; ++attempt) {
        support::FileLock lock = locks_.lockProjectForMutation(request.key.projectID, stop);
        if (!deadline) {
            deadline = std::chrono::steady_clock::now() + kLostLockRetryBudget;
        }
        try {
            return performLockedSceneMutationOnce(
                request.key, request.expectedRevision, request.author, requestFingerprint, store,
                buildOperations, buildResponse, stop, lock, request.landsOnNewerRevision);
        } catch (const NothingWrittenUnderLostLock& lost) {
            if (attempt >= kMaximumLostLockAttempts ||
                std::chrono::steady_clock::now() >= *deadline) {
                if (!lock.stillNamesLockedFile()) {
                    throw RepositoryFailures::projectLockUnavailable();
                }
                throw lost.conflict;
            }
            support::throwIfCancelled(stop);
        }
    }
}

// The state of one locked transaction, which its steps hand on in the order they reach the disk.
// Work in flight is declared after the data it reads, so that it ends before that data does, also
// when a step leaves by an exception.
struct SceneMutationTransactionProcessor::LockedMutation {
    LockedMutation(const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
                   bool landsOnNewerRevision, const SceneMutationTransactionReceiptStore& store,
                   LoadedProjectDocument loaded)
        : key(key),
          expectedRevision(expectedRevision),
          landsOnNewerRevision(landsOnNewerRevision),
          store(store),
          loadedRecord(std::move(loaded)) {}

    const SceneDocument& loaded() const { return loadedRecord.document; }
    // What this transaction made, ending with `document` on disk; consumes the result.
    PersistedSceneMutationCommit made(SceneDocument document) {
        return PersistedSceneMutationCommit{std::move(result),
                                            std::move(document),
                                            std::move(receipt.responsePayload),
                                            std::move(payloads),
                                            false,
                                            std::nullopt};
    }

    const scene::SceneMutationTransactionKey& key;
    const std::int64_t expectedRevision;
    // A loaded document newer than `expectedRevision` is built on instead of refused.
    const bool landsOnNewerRevision;
    const SceneMutationTransactionReceiptStore& store;
    const LoadedProjectDocument loadedRecord;

    std::vector<SceneOperationPayload> payloads;
    bool changed = false;
    SceneDocument resultDocument;
    SceneMutationTransactionResult result;
    SceneMutationTransactionReceipt receipt;
    // The committed document encoded once (from the loaded document's encoding when the store
    // knows it): its fingerprint, the prepared receipt and the document write share the bytes.
    std::shared_ptr<const std::string> encodedResult;
    // The committed document's compact text, which the prepared receipt embeds; made from the
    // loaded document's when the store knows that, so only changed members are compacted.
    std::shared_ptr<const CompactDocumentText> compactResult;
    std::string encodedReceipt;
    std::optional<ProjectDocumentStore::StagedDocument> stagedDocument;
    // The failure of the document write, when it failed.
    std::exception_ptr writeFailure;
    // Whether the committed receipt landed, and then whether the prepared one is still there.
    std::optional<bool> pendingBesideCommitted;

    BackgroundTask<std::string> previousFingerprint;
    BackgroundTask<ProjectDocumentStore::StagedDocument> documentStaging;
    BackgroundTask<std::string> committedFingerprint;
    BackgroundTask<SceneMutationTransactionReceiptStore::StagedCommitted> committedStaging;
    BackgroundTask<bool> committedWrite;
    // The lock the transaction holds.
    const support::FileLock* lock = nullptr;
    // Whether the document write was given up because the lock or the document was lost.
    bool writeGivenUp = false;
    // Whether the settling found the prepared receipt gone after it had read the previous
    // document: a document read after that shows what became of the receipt.
    bool pendingSeenGone = false;
    // Whether this transaction removed its own prepared receipt, withdrawing it.
    bool ownReceiptRemoved = false;
    // Whether the prepared receipt was kept from its rename because the lock was lost: it never
    // landed, and "pending.json" is as it was.
    bool receiptKeptFromRename = false;
    // Whether the unsettled note of this transaction's change is down.
    bool noted = false;
};

PersistedSceneMutationCommit SceneMutationTransactionProcessor::performLockedSceneMutation(
    const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
    scene::SceneOperationAuthor author, const std::string& requestFingerprint,
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const ResponseBuilder& buildResponse, std::stop_token stop, const support::FileLock& lock,
    bool landsOnNewerRevision) const {
    try {
        return performLockedSceneMutationOnce(key, expectedRevision, author, requestFingerprint,
                                              store, buildOperations, buildResponse,
                                              std::move(stop), lock, landsOnNewerRevision);
    } catch (const NothingWrittenUnderLostLock& lost) {
        throw lost.conflict;
    }
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::performLockedSceneMutationOnce(
    const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
    scene::SceneOperationAuthor author, const std::string& requestFingerprint,
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const ResponseBuilder& buildResponse, std::stop_token stop, const support::FileLock& lock,
    bool landsOnNewerRevision) const {
    if (std::optional<PersistedSceneMutationCommit> replayed =
            replayCommitted(key, requestFingerprint, store, stop, lock, author, buildOperations)) {
        return std::move(*replayed);
    }
    support::throwIfCancelled(stop);
    LockedMutation mutation(key, expectedRevision, landsOnNewerRevision, store,
                            documents_.loadProjectForMutationWithFingerprint(key.projectID, stop));
    mutation.lock = &lock;
    applyOperations(mutation, author, buildOperations, stop);
    // A change built on a newer document names it, so the caller adopts it before the change.
    PersistedSceneMutationCommit commit =
        performAppliedSceneMutation(mutation, requestFingerprint, buildResponse, stop);
    if (mutation.loaded().revision != expectedRevision) {
        commit.metDocument = mutation.loaded();
    }
    return commit;
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::performAppliedSceneMutation(
    LockedMutation& mutation, const std::string& requestFingerprint,
    const ResponseBuilder& buildResponse, std::stop_token stop) const {
    prepareReceipt(mutation, requestFingerprint, buildResponse);
    support::throwIfCancelled(stop);
    if (!mutation.changed) {
        return recordUnchanged(mutation);
    }
    // Nothing is written for a transaction whose lock or document was lost while it was built.
    try {
        verifyStillHolding(mutation);
    } catch (const scene::ProjectOperationFailure& conflict) {
        throw NothingWrittenUnderLostLock{conflict};
    }
    writePreparedReceipt(mutation);
    if (mutation.writeFailure) {
        return settleFailedDocumentWrite(mutation);
    }
    reached(SceneMutationTransactionStep::preparedReceiptWritten);
    writeDocumentAndCommittedReceipt(mutation, stop);
    if (mutation.writeFailure) {
        return settleFailedDocumentWrite(mutation);
    }
    reached(SceneMutationTransactionStep::documentWritten);
    return completeCommit(mutation);
}

std::optional<PersistedSceneMutationCommit> SceneMutationTransactionProcessor::replayCommitted(
    const scene::SceneMutationTransactionKey& key, const std::string& requestFingerprint,
    const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
    const support::FileLock& lock, scene::SceneOperationAuthor author,
    const scene::SceneMutationOperationsBuilder& buildOperations) const {
    // A committed receipt of this key answers the request, or refuses other input.
    const auto committed = store.loadCommitted(key);
    if (!committed) {
        return replayUnsettled(key, requestFingerprint, store, stop, lock, author, buildOperations);
    }
    SceneMutationRecovery::validateReceipt(*committed, SceneMutationReceiptState::committed,
                                           key.projectID);
    if (committed->requestFingerprint != requestFingerprint) {
        throw SceneMutationTransactionFailures::requestKeyReused();
    }
    SceneDocument current = documents_.loadProjectForMutation(key.projectID, stop);
    SceneMutationTransactionValidator::validateReplayDocument(current, *committed);
    return PersistedSceneMutationCommit{
        committed->result, std::move(current), committed->responsePayload, {}, true, std::nullopt};
}

std::optional<PersistedSceneMutationCommit> SceneMutationTransactionProcessor::replayUnsettled(
    const scene::SceneMutationTransactionKey& key, const std::string& requestFingerprint,
    const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
    const support::FileLock& lock, scene::SceneOperationAuthor author,
    const scene::SceneMutationOperationsBuilder& buildOperations) const {
    const auto unsettled = store.loadUnsettled(key);
    if (!unsettled) {
        return std::nullopt;
    }
    SceneMutationRecovery::validateReceipt(*unsettled, SceneMutationReceiptState::committed,
                                           key.projectID);
    SceneDocument current = documents_.loadProjectForMutation(key.projectID, stop);
    const ProjectWriteGuard guard(lock, documents_, key.projectID);
    const bool sameRequest = unsettled->requestFingerprint == requestFingerprint;
    const bool present = SceneMutationRecovery::changeProvablyPresent(store, *unsettled, current);
    if (!present && !SceneMutationRecovery::changeProvablyAbsent(store, *unsettled, current)) {
        if (!sameRequest) {
            throw SceneMutationTransactionFailures::requestKeyReused();
        }
        // The journal cannot tell (the revision on top of the change was written by a writer
        // that keeps no receipt): the document itself does where the request, applied to it,
        // changes nothing. Its change is then in the project, and is never applied twice.
        // That shows the change's effect, not that its document was ever on disk: no commit of
        // its revision is recorded (it would prove another change made from the same document
        // absent), and the note stays to answer the request again.
        if (!requestChangesNothing(current, key, author, buildOperations)) {
            throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
        }
        return PersistedSceneMutationCommit{
            unsettled->result, std::move(current), unsettled->responsePayload, {}, true,
            std::nullopt};
    }
    if (present) {
        if (!sameRequest) {
            throw SceneMutationTransactionFailures::requestKeyReused();
        }
        // The answer stands whether or not the record can be written now; the note stays then.
        support::ignoringFailure("repository", "recording a commit found in the project", [&] {
            guard.checkLock();
            store.writeCommitted(*unsettled);
            store.removeUnsettled(key);
        });
        return PersistedSceneMutationCommit{
            unsettled->result, std::move(current), unsettled->responsePayload, {}, true,
            std::nullopt};
    }
    // Provably not made: the key is not spent, and the request is made as a new one.
    if (!guard.lockStillHeld()) {
        throw SceneMutationTransactionFailures::revisionConflict(current.revision);
    }
    store.removeUnsettled(key);
    return std::nullopt;
}

bool SceneMutationTransactionProcessor::requestChangesNothing(
    const SceneDocument& current, const scene::SceneMutationTransactionKey& key,
    scene::SceneOperationAuthor author,
    const scene::SceneMutationOperationsBuilder& buildOperations) const {
    try {
        const std::vector<SceneOperationPayload> payloads = buildOperations(current);
        SceneMutationTransactionValidator::validateSceneMutationOperations(payloads);
        const auto timestamp = std::chrono::floor<std::chrono::seconds>(now());
        SceneDocument working = current;
        for (std::size_t index = 0; index < payloads.size(); ++index) {
            const scene::SceneOperation operation{key.requestID + "." + std::to_string(index),
                                                  current.revision, author, timestamp,
                                                  payloads[index]};
            working = scene::SceneReducer::applying(operation, working).document;
            working.revision = current.revision;
        }
        working.metadata.updatedAt = current.metadata.updatedAt;
        return working == current;
    } catch (...) {
        // A request that cannot be applied to the document tells nothing.
        return false;
    }
}

void SceneMutationTransactionProcessor::applyOperations(
    LockedMutation& mutation, scene::SceneOperationAuthor author,
    const scene::SceneMutationOperationsBuilder& buildOperations, std::stop_token stop) const {
    const SceneDocument& loaded = mutation.loaded();
    // Only a request that opted in is built on a newer document; an older one is always refused.
    if (loaded.revision != mutation.expectedRevision &&
        !(mutation.landsOnNewerRevision && loaded.revision > mutation.expectedRevision)) {
        throw SceneMutationTransactionFailures::revisionConflict(loaded.revision);
    }
    // Unless the store knows it, the loaded document's fingerprint is made on another thread
    // while the operations are applied.
    if (!mutation.loadedRecord.fingerprint) {
        mutation.previousFingerprint = BackgroundTask<std::string>(
            [&record = mutation.loadedRecord] { return computedFingerprint(record); });
    }
    mutation.payloads = buildOperations(loaded);
    SceneMutationTransactionValidator::validateSceneMutationOperations(mutation.payloads);
    support::throwIfCancelled(stop);

    // Every operation sees the loaded revision and the same whole-second timestamp; the
    // transaction as a whole advances the revision once.
    const auto timestamp = std::chrono::floor<std::chrono::seconds>(now());
    SceneDocument working = loaded;
    // Checks that passed on unchanged sections are not repeated for every operation.
    const scene::SceneValidationMemo::Scope validationScope;
    for (std::size_t index = 0; index < mutation.payloads.size(); ++index) {
        const scene::SceneOperation operation{mutation.key.requestID + "." + std::to_string(index),
                                              loaded.revision, author, timestamp,
                                              mutation.payloads[index]};
        working = scene::SceneReducer::applying(operation, working).document;
        working.revision = loaded.revision;
    }

    SceneDocument candidate = working;
    candidate.metadata.updatedAt = loaded.metadata.updatedAt;
    mutation.changed = !(candidate == loaded);
    if (mutation.changed) {
        if (loaded.revision == std::numeric_limits<std::int64_t>::max()) {
            throw SceneMutationTransactionFailures::revisionExhausted();
        }
        mutation.resultDocument = std::move(working);
        mutation.resultDocument.revision = loaded.revision + 1;
        mutation.resultDocument.metadata.updatedAt =
            std::max(loaded.metadata.updatedAt, std::chrono::system_clock::time_point(timestamp));
    } else {
        mutation.resultDocument = loaded;
    }

    SceneMutationTransactionResult& result = mutation.result;
    result.projectID = mutation.key.projectID;
    result.useCase = mutation.key.useCase;
    result.contractMajor = mutation.key.contractMajor;
    result.requestID = mutation.key.requestID;
    result.previousRevision = loaded.revision;
    result.revision = mutation.resultDocument.revision;
    result.changed = mutation.changed;
    result.operationCount = static_cast<std::int64_t>(mutation.payloads.size());
    result.updatedAt = mutation.resultDocument.metadata.updatedAt;
}

void SceneMutationTransactionProcessor::prepareReceipt(LockedMutation& mutation,
                                                       const std::string& requestFingerprint,
                                                       const ResponseBuilder& buildResponse) const {
    const LoadedProjectDocument& loadedRecord = mutation.loadedRecord;
    SceneMutationTransactionReceipt& receipt = mutation.receipt;
    receipt.state = mutation.changed ? SceneMutationReceiptState::prepared
                                     : SceneMutationReceiptState::committed;
    receipt.key = mutation.key;
    receipt.requestFingerprint = requestFingerprint;
    receipt.result = mutation.result;
    // The document is written and flushed to its temporary file, and fingerprinted, while this
    // thread makes the receipt's text; only its rename waits for the prepared receipt. A failure
    // to encode the document comes before one of the response.
    if (mutation.changed) {
        if (loadedRecord.compact && loadedRecord.compact->encoding() == loadedRecord.encoding) {
            ProjectDocumentEncoder::Encoding encoding =
                ProjectDocumentEncoder::encodeWithCompactText(
                    mutation.resultDocument, loadedRecord.document, *loadedRecord.compact);
            mutation.encodedResult = std::move(encoding.bytes);
            mutation.compactResult = std::move(encoding.compact);
        } else {
            mutation.encodedResult = std::make_shared<const std::string>(
                loadedRecord.encoding
                    ? ProjectDocumentEncoder::encode(mutation.resultDocument, loadedRecord.document,
                                                     *loadedRecord.encoding)
                    : scene::SceneDocumentCodec().encode(mutation.resultDocument));
        }
        mutation.documentStaging =
            BackgroundTask<ProjectDocumentStore::StagedDocument>([this, &mutation] {
                return documents_.stageEncodedProjectDocument(mutation.resultDocument,
                                                              mutation.encodedResult);
            });
        mutation.committedFingerprint = BackgroundTask<std::string>([&mutation] {
            return ProjectDocumentStore::encodedDocumentFingerprint(*mutation.encodedResult);
        });
    }
    receipt.previousDocumentFingerprint =
        knownOrComputedFingerprint(loadedRecord, mutation.previousFingerprint);
    // While the committed document's fingerprint is computed, one of the same length stands in.
    receipt.committedDocumentFingerprint =
        mutation.changed ? std::string(64, '0') : receipt.previousDocumentFingerprint;
    receipt.responsePayload = buildResponse(mutation.resultDocument, mutation.result);
    receipt.responsePayloadFingerprint =
        SceneMutationTransactionReceiptStore::responsePayloadFingerprint(receipt.responsePayload);
    if (mutation.changed) {
        if (!mutation.compactResult) {
            mutation.compactResult = CompactDocumentText::of(mutation.encodedResult);
        }
        mutation.encodedReceipt =
            mutation.compactResult
                ? SceneMutationTransactionReceiptStore::encodePreparedReceiptWithCompactDocument(
                      receipt, mutation.compactResult->text(), std::exchange(receiptBuffer(), {}))
                : SceneMutationTransactionReceiptStore::encodePreparedReceipt(
                      receipt, *mutation.encodedResult, std::exchange(receiptBuffer(), {}));
    }
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::recordUnchanged(
    LockedMutation& mutation) const {
    try {
        mutation.store.writeCommitted(mutation.receipt);
    } catch (...) {
        if (RepositoryFailureMapping::isWriteRefusal(std::current_exception())) {
            throw RepositoryFailures::projectReadOnly();
        }
        if (auto full = RepositoryFailureMapping::noSpaceFailure(std::current_exception())) {
            throw *full;
        }
        throw SceneMutationTransactionFailures::receiptNotSaved(mutation.expectedRevision);
    }
    return mutation.made(mutation.loaded());
}

void SceneMutationTransactionProcessor::writePreparedReceipt(LockedMutation& mutation) const {
    // The prepared receipt is written while the committed document's fingerprint is computed;
    // the fingerprint takes the stand-in's place before the receipt is flushed. The committed
    // receipt, too, is then written and flushed to its temporary file while the prepared receipt
    // is.
    const SceneMutationTransactionReceiptStore& store = mutation.store;
    try {
        store.writePreparedCompletingFingerprint(
            mutation.receipt, std::move(mutation.encodedReceipt),
            [&mutation, &store] {
                SceneMutationTransactionReceipt& receipt = mutation.receipt;
                receipt.committedDocumentFingerprint = mutation.committedFingerprint.get();
                mutation.committedStaging =
                    BackgroundTask<SceneMutationTransactionReceiptStore::StagedCommitted>(
                        [&store, committed = SceneMutationRecovery::committedReceipt(receipt)] {
                            return store.stageCommitted(committed);
                        });
                return receipt.committedDocumentFingerprint;
            },
            // A receipt lands only while the lock stands: one landing after another process
            // locked a new lock file would stand in that writer's way, or in place of its own
            // receipt, and could be rolled forward by the next lock's recovery.
            [&mutation, this] {
                try {
                    ProjectWriteGuard(*mutation.lock, documents_, mutation.key.projectID)
                        .checkLock();
                } catch (const LostProjectWrite&) {
                    mutation.receiptKeptFromRename = true;
                    throw;
                }
            });
    } catch (...) {
        if (mutation.receiptKeptFromRename) {
            // Nothing of this transaction is in the journal or the package (its temporary files
            // are swept by the next lock): it can be made again under a lock taken anew.
            throw NothingWrittenUnderLostLock{
                SceneMutationTransactionFailures::revisionConflict(mutation.loaded().revision)};
        }
        if (!mutation.lock->stillNamesLockedFile()) {
            // The writer that locked the new lock file may have swept the receipt's temporary
            // file away, or may be rolling the receipt forward if it landed: settled as the lost
            // lock it is, once the lock is held again.
            mutation.writeGivenUp = true;
            mutation.writeFailure = std::make_exception_ptr(
                SceneMutationTransactionFailures::revisionConflict(mutation.loaded().revision));
            return;
        }
        if (SceneMutationRecovery::pendingOfAnotherRequest(mutation.receipt, store)) {
            throw SceneMutationTransactionFailures::revisionConflict(mutation.loaded().revision);
        }
        SceneMutationRecovery::discardUnwrittenPreparedReceipt(mutation.receipt, store);
        if (RepositoryFailureMapping::isWriteRefusal(std::current_exception())) {
            throw RepositoryFailures::projectReadOnly();
        }
        if (auto full = RepositoryFailureMapping::noSpaceFailure(std::current_exception())) {
            throw *full;
        }
        throw SceneMutationTransactionFailures::receiptNotSaved(mutation.expectedRevision);
    }
}

void SceneMutationTransactionProcessor::writeDocumentAndCommittedReceipt(
    LockedMutation& mutation, std::stop_token stop) const {
    // The committed receipt is renamed into place while the document is: with the prepared
    // receipt durable, a committed receipt beside the previous document is completed by the
    // recovery like a prepared one. Only the prepared receipt's removal waits for both. The
    // previous document's content is freed on a worker thread that nobody waits for (it is a
    // temporary file that the next lock's sweep removes should the process end first).
    try {
        support::throwIfCancelled(stop);
        // A staging that failed may have failed because another writer, which locked a new lock
        // file after this one's was removed, swept its temporary file away: the lock is asked
        // first, so that such a failure is settled as the lost lock it is.
        std::exception_ptr stagingFailure;
        try {
            mutation.stagedDocument.emplace(mutation.documentStaging.get());
        } catch (...) {
            stagingFailure = std::current_exception();
        }
        // The last moment before the document becomes visible.
        try {
            verifyStillHolding(mutation);
        } catch (...) {
            mutation.writeGivenUp = true;
            throw;
        }
        if (stagingFailure) {
            std::rethrow_exception(stagingFailure);
        }
        mutation.stagedDocument->setCompactText(mutation.compactResult);
        mutation.committedWrite = BackgroundTask<bool>([&mutation] {
            return mutation.store.writeCommittedKeepingPending(mutation.committedStaging.get());
        });
        // Undone when another writer committed between that check and the rename.
        documents_.commitStagedProjectDocumentKeepingPrevious(
            *mutation.stagedDocument, mutation.receipt.committedDocumentFingerprint,
            ProjectDocumentStore::CancellationPoint::none, {}, mutation.loadedRecord.fileStamp);
    } catch (const LostProjectWrite&) {
        mutation.writeGivenUp = true;
        mutation.writeFailure = std::make_exception_ptr(
            SceneMutationTransactionFailures::revisionConflict(mutation.loaded().revision));
    } catch (...) {
        mutation.writeFailure = std::current_exception();
    }
    if (!mutation.writeFailure) {
        try {
            runDetached([previous = std::make_shared<ProjectDocumentStore::StagedDocument>(
                             std::move(*mutation.stagedDocument))] { previous->removePrevious(); });
        } catch (...) {
            mutation.stagedDocument->removePrevious();
        }
    }
    if (mutation.committedWrite.valid()) {
        try {
            mutation.pendingBesideCommitted = mutation.committedWrite.get();
        } catch (...) {
            // Not in place: written again in full when the commit completes, or never.
        }
    }
}

void SceneMutationTransactionProcessor::verifyStillHolding(const LockedMutation& mutation) const {
    const bool lockHeld = mutation.lock->stillNamesLockedFile();
    const auto& loadedStamp = mutation.loadedRecord.fileStamp;
    const bool documentUnchanged =
        !loadedStamp || documents_.documentFileStamp(mutation.key.projectID) == loadedStamp;
    if (lockHeld && documentUnchanged) {
        return;
    }
    support::log(support::LogLevel::warning, "repository",
                 std::string("a transaction of ") + mutation.key.projectID +
                     (lockHeld ? " found its document replaced" : " found its lock file replaced") +
                     "; nothing is written");
    std::int64_t revision = mutation.loaded().revision;
    support::ignoringFailure("repository", "reading the revision a lost lock left", [&] {
        revision = documents_.loadProjectForMutation(mutation.key.projectID, {}).revision;
    });
    throw SceneMutationTransactionFailures::revisionConflict(revision);
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::completeCommit(
    LockedMutation& mutation) const {
    const SceneMutationTransactionReceiptStore& store = mutation.store;
    if (mutation.pendingBesideCommitted) {
        try {
            if (*mutation.pendingBesideCommitted) {
                store.removePendingInBackground();
            }
        } catch (...) {
            throw RepositoryFailures::receiptNeedsRecovery(mutation.resultDocument.revision);
        }
    } else {
        SceneMutationRecovery::finishSceneMutationReceipt(mutation.receipt, store,
                                                          mutation.resultDocument.revision);
    }
    reached(SceneMutationTransactionStep::committed);
    // Only under a lock that still stands: once its file is replaced, another writer may be
    // placing copies. Left to the next sweep otherwise.
    if (options_.removeSupersededProjectMedia && mutation.lock->stillNamesLockedFile()) {
        // The transaction is committed; copies left behind only take space until the next sweep.
        support::ignoringFailure("repository", "removing superseded media copies", [&] {
            options_.removeSupersededProjectMedia(mutation.loaded(), mutation.resultDocument,
                                                  store.packageURL());
        });
    }
    if (std::string released = store.releaseWrittenPendingBytes();
        released.capacity() <= kMaximumKeptReceiptBufferBytes) {
        receiptBuffer() = std::move(released);
    }
    return mutation.made(std::move(mutation.resultDocument));
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::settleFailedDocumentWrite(
    LockedMutation& mutation) const {
    try {
        PersistedSceneMutationCommit made = lookAtFailedDocumentWrite(mutation);
        forgetNote(mutation, true);
        return made;
    } catch (const scene::ProjectOperationFailure& failure) {
        // A failure that leaves the project as it was is settled; one that may have changed it
        // keeps the note for the same request sent again.
        if (failure.projectUnchanged) {
            forgetNote(mutation, false);
        }
        throw;
    } catch (...) {
        forgetNote(mutation, false);
        throw;
    }
}

bool SceneMutationTransactionProcessor::noteUnsettled(LockedMutation& mutation) const {
    if (mutation.noted) {
        return true;
    }
    const SceneMutationTransactionReceipt committed =
        SceneMutationRecovery::committedReceipt(mutation.receipt);
    for (int attempt = 0; attempt < kMaximumNoteWrites && !mutation.noted; ++attempt) {
        support::ignoringFailure("repository", "noting a commit whose outcome is not known", [&] {
            mutation.store.writeUnsettled(committed);
            mutation.noted = true;
        });
    }
    return mutation.noted;
}

void SceneMutationTransactionProcessor::forgetNote(LockedMutation& mutation,
                                                   bool onlyOnceRecorded) const {
    if (!mutation.noted) {
        return;
    }
    support::ignoringFailure("repository", "removing the note of a settled commit", [&] {
        if (onlyOnceRecorded) {
            // Made: the note goes once the committed receipt answers the request in its place
            // (where none could be written, the note is that answer).
            const auto finished = mutation.store.loadCommitted(mutation.key);
            if (!finished || finished->requestFingerprint != mutation.receipt.requestFingerprint) {
                return;
            }
        }
        mutation.store.removeUnsettled(mutation.key);
        mutation.noted = false;
    });
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::lookAtFailedDocumentWrite(
    LockedMutation& mutation) const {
    // A transaction whose lock file was removed or replaced while it held it cannot tell what the
    // disk holds: another process that locked the new file may be rolling its prepared receipt
    // forward right now. The disk is looked at only once the lock is held again, so that the
    // outcome told is the one that process left; a lock lost again meanwhile is taken again.
    support::FileLock relocked;
    const auto holding = [&] {
        return relocked.isHeld() ? relocked.stillNamesLockedFile()
                                 : mutation.lock->stillNamesLockedFile();
    };
    bool lockLost = false;
    for (int attempt = 0;; ++attempt) {
        if (attempt >= kMaximumSettlingLooks) {
            return settledWithoutLock(mutation);
        }
        if (!holding()) {
            lockLost = true;
            if (attempt >= kMaximumSettlingRelocks) {
                return settledWithoutLock(mutation);
            }
            bool relockFailed = false;
            try {
                relocked = locks_.lockProject(mutation.key.projectID, {});
            } catch (...) {
                relockFailed = true;
            }
            if (relockFailed) {
                return settledWithoutLock(mutation);
            }
        }
        try {
            return settleFailedDocumentWriteHolding(mutation, lockLost, [&] {
                if (!holding()) {
                    throw LostProjectWrite();
                }
            });
        } catch (const LostProjectWrite&) {
            // Lost again before the journal was touched: look again under the new lock.
        }
    }
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::settledWithoutLock(
    LockedMutation& mutation) const {
    if (!mutation.ownReceiptRemoved) {
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    // The withdrawal took the recoveries' staged documents away with the receipt: the change is
    // on disk now only if a recovery landed it before, which then recorded it or left its document.
    const SceneMutationTransactionReceipt& receipt = mutation.receipt;
    std::optional<SceneMutationTransactionReceipt> finished;
    support::ignoringFailure("repository", "reading the receipt of a lost transaction",
                             [&] { finished = mutation.store.loadCommitted(receipt.key); });
    if (finished && finished->requestFingerprint == receipt.requestFingerprint &&
        finished->committedDocumentFingerprint == receipt.committedDocumentFingerprint) {
        return mutation.made(std::move(mutation.resultDocument));
    }
    std::optional<LoadedProjectDocument> reloaded;
    support::ignoringFailure("repository", "reading the document of a lost transaction", [&] {
        reloaded = documents_.loadProjectForMutationWithFingerprint(mutation.key.projectID, {});
    });
    // Refused only where the change provably is not there: a later document may hold it, landed
    // by a recovery that could not record it.
    const bool provablyAbsent = reloaded && SceneMutationRecovery::changeProvablyAbsent(
                                                mutation.store, receipt, reloaded->document);
    if (!provablyAbsent) {
        return settledUnrecorded(mutation, reloaded ? &reloaded->document : nullptr, nullptr);
    }
    if (mutation.writeGivenUp) {
        // Withdrawn and provably not there: no recovery lands it any more.
        throw NothingWrittenUnderLostLock{
            SceneMutationTransactionFailures::revisionConflict(reloaded->document.revision)};
    }
    std::rethrow_exception(mutation.writeFailure);
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::settledUnrecorded(
    LockedMutation& mutation, const SceneDocument* onDisk,
    const std::function<void()>* checkHolding) const {
    const SceneMutationTransactionReceiptStore& store = mutation.store;
    const SceneMutationTransactionReceipt committed =
        SceneMutationRecovery::committedReceipt(mutation.receipt);
    bool present = false;
    support::ignoringFailure("repository", "looking for a change nothing recorded", [&] {
        present = onDisk != nullptr &&
                  SceneMutationRecovery::changeProvablyPresent(store, mutation.receipt, *onDisk);
    });
    if (present) {
        // Recorded under the lock where one is held; else the record of this key alone is
        // written, which only the same request reads, and it states what the project shows.
        bool recorded = false;
        support::ignoringFailure("repository", "recording a commit found in the project", [&] {
            if (checkHolding != nullptr) {
                (*checkHolding)();
            }
            store.writeCommitted(committed);
            recorded = true;
        });
        if (!recorded) {
            noteUnsettled(mutation);
        }
        return mutation.made(std::move(mutation.resultDocument));
    }
    noteUnsettled(mutation);
    throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::settleFailedDocumentWriteHolding(
    LockedMutation& mutation, bool lockLost, const std::function<void()>& checkHolding) const {
    // Find out what the disk holds. This settling is not cancellable.
    const SceneMutationTransactionReceiptStore& store = mutation.store;
    const SceneMutationTransactionReceipt& receipt = mutation.receipt;
    std::optional<LoadedProjectDocument> reloadedRecord;
    try {
        reloadedRecord =
            documents_.loadProjectForMutationWithFingerprint(mutation.key.projectID, {});
    } catch (...) {
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    BackgroundTask<std::string> notComputed;
    const std::string reloadedFingerprint =
        knownOrComputedFingerprint(*reloadedRecord, notComputed);
    SceneDocument reloaded = std::move(reloadedRecord->document);
    if (reloadedFingerprint == receipt.committedDocumentFingerprint) {
        checkHolding();
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, mutation.result.revision);
        return mutation.made(std::move(reloaded));
    }
    if (reloadedFingerprint == receipt.previousDocumentFingerprint &&
        reloaded == mutation.loaded()) {
        checkHolding();
        // Just after the receipt was taken: a lock lost between the check above and the taking
        // lets another writer's recovery judge the receipt before it went and roll it forward,
        // and a document renamed since it was read may be that roll-forward: not known then.
        bool rolledForwardMaybe = false;
        const auto takenWhileHolding = [&] {
            try {
                checkHolding();
            } catch (const LostProjectWrite&) {
                rolledForwardMaybe = true;
            }
            if (documents_.documentFileStamp(mutation.key.projectID) != reloadedRecord->fileStamp) {
                rolledForwardMaybe = true;
            }
            if (rolledForwardMaybe) {
                throw LostProjectWrite();
            }
        };
        // The withdrawal may leave the outcome unknown (a lock lost as the receipt is taken lets a
        // recovery that judged it land it first), so the note that lets the same request sent
        // again tell goes down before it. Once the lock was lost, no withdrawal is made without
        // the note: the prepared receipt is left to the recovery, which settles it for good.
        if (!noteUnsettled(mutation) && lockLost) {
            checkHolding();
            throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
        }
        bool withdrawn = false;
        bool removedOwn = false;
        try {
            // A committed receipt that landed beside the previous document goes first: alone,
            // it would answer the request for a change that is not there.
            if (mutation.pendingBesideCommitted) {
                store.discardCommitted(receipt);
            }
            // Only this transaction's: a receipt that did not land leaves another one in place.
            withdrawn = store.withdrawPending(receipt, takenWhileHolding, &removedOwn);
            if (!withdrawn && !mutation.pendingSeenGone &&
                mutation.pendingBesideCommitted.value_or(false)) {
                // The prepared receipt landed and is gone: a recovery that judged it rolled it
                // forward, and may have counted on the committed receipt just removed.
                store.writeCommitted(SceneMutationRecovery::committedReceipt(receipt));
            }
        } catch (...) {
            // Not known yet: the receipt may have been rolled forward by a recovery that judged
            // it before it went, or put back for one. A withdrawal takes the recoveries' staged
            // documents away with the receipt, so once this transaction removed its receipt no
            // recovery lands it any more, and the document read again (under the lock taken
            // again when it was lost) tells the outcome for good.
            if (removedOwn) {
                mutation.pendingSeenGone = true;
                mutation.ownReceiptRemoved = true;
            }
            throw LostProjectWrite();
        }
        if (!withdrawn && !mutation.pendingSeenGone) {
            // Gone since the document was read (finished by another writer's recovery), or it
            // never landed: the document, read again now, tells which.
            mutation.pendingSeenGone = true;
            throw LostProjectWrite();
        }
        if (withdrawn && mutation.writeGivenUp) {
            // This transaction took its own receipt away under the lock, over the previous
            // document: nothing of it is on disk, and no recovery lands it any more.
            throw NothingWrittenUnderLostLock{
                SceneMutationTransactionFailures::revisionConflict(reloaded.revision)};
        }
        std::rethrow_exception(mutation.writeFailure);
    }
    if (lockLost || mutation.writeGivenUp || mutation.pendingSeenGone) {
        // Another writer took the project after this one lost its lock (or wrote its document
        // while this one held it). When its recovery found this transaction's prepared receipt,
        // it finished the transaction, and the commit stands (under that writer's later changes).
        // Otherwise the prepared receipt, still this transaction's, goes (the committed one was
        // never started), so the journal agrees with that writer's document.
        std::optional<SceneMutationTransactionReceipt> finished;
        support::ignoringFailure("repository", "reading the receipt of a lost transaction",
                                 [&] { finished = store.loadCommitted(receipt.key); });
        // A committed receipt this transaction wrote itself beside its prepared one, which is
        // still there, was finished by nobody: its document write was undone or never landed.
        bool finishedByOther =
            finished && finished->requestFingerprint == receipt.requestFingerprint &&
            finished->committedDocumentFingerprint == receipt.committedDocumentFingerprint;
        if (finishedByOther && mutation.pendingBesideCommitted.value_or(false)) {
            std::optional<SceneMutationTransactionReceipt> pending;
            support::ignoringFailure("repository", "reading the receipt of a lost transaction",
                                     [&] { pending = store.loadPending(); });
            if (pending && pending->key == receipt.key &&
                pending->requestFingerprint == receipt.requestFingerprint) {
                finishedByOther = false;
                checkHolding();
                try {
                    store.discardCommitted(receipt);
                } catch (...) {
                    throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
                }
            }
        }
        if (finishedByOther) {
            return mutation.made(std::move(mutation.resultDocument));
        }
        if (mutation.pendingSeenGone &&
            !SceneMutationRecovery::changeProvablyAbsent(store, receipt, reloaded)) {
            // The receipt went, and a document newer than the change may hold it, landed by a
            // recovery that could not record it: not told refused.
            return settledUnrecorded(mutation, &reloaded, &checkHolding);
        }
        checkHolding();
        SceneMutationRecovery::discardUnwrittenPreparedReceipt(receipt, store);
        if (mutation.writeGivenUp) {
            // Given up for another writer's document: the revision told is the one it left. The
            // receipt went under the lock, so nothing of this transaction can land any more.
            throw NothingWrittenUnderLostLock{
                SceneMutationTransactionFailures::revisionConflict(reloaded.revision)};
        }
        std::rethrow_exception(mutation.writeFailure);
    }
    throw RepositoryFailures::journalInconsistent();
}

}  // namespace mirel::repository
