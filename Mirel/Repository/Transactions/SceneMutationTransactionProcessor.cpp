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
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::SceneDocument;

namespace {

// The memory of the last prepared receipt this thread wrote, reused for the next one: a receipt
// embeds the whole document, and fresh memory of that size costs a page fault per page. The
// memory of a very large one is not kept.
constexpr std::size_t kMaximumKeptReceiptBufferBytes = 16777216;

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
    support::FileLock lock = locks_.lockProjectForMutation(request.key.projectID, stop);
    return performLockedSceneMutation(request.key, request.expectedRevision, request.author,
                                      requestFingerprint, store, buildOperations, buildResponse,
                                      stop);
}

PersistedSceneMutationCommit SceneMutationTransactionProcessor::performLockedSceneMutation(
    const scene::SceneMutationTransactionKey& key, std::int64_t expectedRevision,
    scene::SceneOperationAuthor author, const std::string& requestFingerprint,
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationOperationsBuilder& buildOperations,
    const ResponseBuilder& buildResponse, std::stop_token stop) const {
    // Replay: a committed receipt of this key answers the request, or refuses other input.
    if (const auto committed = store.loadCommitted(key)) {
        SceneMutationRecovery::validateReceipt(*committed, SceneMutationReceiptState::committed,
                                               key.projectID);
        if (committed->requestFingerprint != requestFingerprint) {
            throw SceneMutationTransactionFailures::requestKeyReused();
        }
        SceneDocument current = documents_.loadProjectForMutation(key.projectID, stop);
        SceneMutationTransactionValidator::validateReplayDocument(current, *committed);
        return PersistedSceneMutationCommit{
            committed->result, std::move(current), committed->responsePayload, {}, true};
    }

    support::throwIfCancelled(stop);
    const LoadedProjectDocument loadedRecord =
        documents_.loadProjectForMutationWithFingerprint(key.projectID, stop);
    const SceneDocument& loaded = loadedRecord.document;
    if (loaded.revision != expectedRevision) {
        throw SceneMutationTransactionFailures::revisionConflict(loaded.revision);
    }
    // Unless the store knows it, the loaded document's fingerprint is made on another thread
    // while the operations are applied.
    BackgroundTask<std::string> previousFingerprint;
    if (!loadedRecord.fingerprint) {
        previousFingerprint = BackgroundTask<std::string>(
            [&loadedRecord] { return computedFingerprint(loadedRecord); });
    }
    std::vector<SceneOperationPayload> payloads = buildOperations(loaded);
    SceneMutationTransactionValidator::validateSceneMutationOperations(payloads);
    support::throwIfCancelled(stop);

    // Every operation sees the loaded revision and the same whole-second timestamp; the
    // transaction as a whole advances the revision once.
    const auto timestamp = std::chrono::floor<std::chrono::seconds>(now());
    SceneDocument working = loaded;
    // Checks that passed on unchanged sections are not repeated for every operation.
    const scene::SceneValidationMemo::Scope validationScope;
    for (std::size_t index = 0; index < payloads.size(); ++index) {
        const scene::SceneOperation operation{key.requestID + "." + std::to_string(index),
                                              loaded.revision, author, timestamp, payloads[index]};
        working = scene::SceneReducer::applying(operation, working).document;
        working.revision = loaded.revision;
    }

    SceneDocument candidate = working;
    candidate.metadata.updatedAt = loaded.metadata.updatedAt;
    const bool changed = !(candidate == loaded);
    SceneDocument resultDocument = loaded;
    if (changed) {
        if (loaded.revision == std::numeric_limits<std::int64_t>::max()) {
            throw SceneMutationTransactionFailures::revisionExhausted();
        }
        resultDocument = std::move(working);
        resultDocument.revision = loaded.revision + 1;
        resultDocument.metadata.updatedAt =
            std::max(loaded.metadata.updatedAt, std::chrono::system_clock::time_point(timestamp));
    }

    SceneMutationTransactionResult result;
    result.projectID = key.projectID;
    result.useCase = key.useCase;
    result.contractMajor = key.contractMajor;
    result.requestID = key.requestID;
    result.previousRevision = loaded.revision;
    result.revision = resultDocument.revision;
    result.changed = changed;
    result.operationCount = static_cast<std::int64_t>(payloads.size());
    result.updatedAt = resultDocument.metadata.updatedAt;

    SceneMutationTransactionReceipt receipt;
    receipt.state =
        changed ? SceneMutationReceiptState::prepared : SceneMutationReceiptState::committed;
    receipt.key = key;
    receipt.requestFingerprint = requestFingerprint;
    receipt.result = result;
    // The committed document is encoded once (from the loaded document's encoding when the store
    // knows it): its fingerprint, the prepared receipt (which embeds its compact text) and the
    // document write share the bytes. The document is written and flushed to its temporary file,
    // and fingerprinted, while this thread makes the receipt's text; only its rename waits for
    // the prepared receipt. A failure to encode the document comes before one of the response.
    std::shared_ptr<const std::string> encodedResult;
    // The committed document's compact text, which the prepared receipt embeds; made from the
    // loaded document's when the store knows that, so only changed members are compacted.
    std::shared_ptr<const CompactDocumentText> compactResult;
    std::string encodedReceipt;
    BackgroundTask<ProjectDocumentStore::StagedDocument> documentStaging;
    BackgroundTask<std::string> fingerprint;
    if (changed) {
        if (loadedRecord.compact && loadedRecord.compact->encoding() == loadedRecord.encoding) {
            ProjectDocumentEncoder::Encoding encoding =
                ProjectDocumentEncoder::encodeWithCompactText(resultDocument, loaded,
                                                              *loadedRecord.compact);
            encodedResult = std::move(encoding.bytes);
            compactResult = std::move(encoding.compact);
        } else {
            encodedResult = std::make_shared<const std::string>(
                loadedRecord.encoding
                    ? ProjectDocumentEncoder::encode(resultDocument, loaded, *loadedRecord.encoding)
                    : scene::SceneDocumentCodec().encode(resultDocument));
        }
        documentStaging = BackgroundTask<ProjectDocumentStore::StagedDocument>(
            [this, &resultDocument, &encodedResult] {
                return documents_.stageEncodedProjectDocument(resultDocument, encodedResult);
            });
        fingerprint = BackgroundTask<std::string>([&encodedResult] {
            return ProjectDocumentStore::encodedDocumentFingerprint(*encodedResult);
        });
    }
    receipt.previousDocumentFingerprint =
        knownOrComputedFingerprint(loadedRecord, previousFingerprint);
    // While the committed document's fingerprint is computed, one of the same length stands in.
    receipt.committedDocumentFingerprint =
        changed ? std::string(64, '0') : receipt.previousDocumentFingerprint;
    receipt.responsePayload = buildResponse(resultDocument, result);
    receipt.responsePayloadFingerprint =
        SceneMutationTransactionReceiptStore::responsePayloadFingerprint(receipt.responsePayload);
    if (changed) {
        if (!compactResult) {
            compactResult = CompactDocumentText::of(encodedResult);
        }
        encodedReceipt =
            compactResult
                ? SceneMutationTransactionReceiptStore::encodePreparedReceiptWithCompactDocument(
                      receipt, compactResult->text(), std::exchange(receiptBuffer(), {}))
                : SceneMutationTransactionReceiptStore::encodePreparedReceipt(
                      receipt, *encodedResult, std::exchange(receiptBuffer(), {}));
    }
    support::throwIfCancelled(stop);

    if (!changed) {
        try {
            store.writeCommitted(receipt);
        } catch (...) {
            throw SceneMutationTransactionFailures::receiptNotSaved(expectedRevision);
        }
        return PersistedSceneMutationCommit{std::move(result), loaded,
                                            std::move(receipt.responsePayload), std::move(payloads),
                                            false};
    }

    // The prepared receipt is written while the committed document's fingerprint is computed;
    // the fingerprint takes the stand-in's place before the receipt is flushed. The committed
    // receipt, too, is then written and flushed to its temporary file while the prepared receipt
    // is.
    BackgroundTask<SceneMutationTransactionReceiptStore::StagedCommitted> committedStaging;
    try {
        store.writePreparedCompletingFingerprint(receipt, std::move(encodedReceipt), [&] {
            receipt.committedDocumentFingerprint = fingerprint.get();
            committedStaging =
                BackgroundTask<SceneMutationTransactionReceiptStore::StagedCommitted>(
                    [&store, committed = SceneMutationRecovery::committedReceipt(receipt)] {
                        return store.stageCommitted(committed);
                    });
            return receipt.committedDocumentFingerprint;
        });
    } catch (...) {
        // A failed write leaves no receipt of this request behind; should one have landed all
        // the same, it is removed so that the next mutation lock does not roll it forward.
        bool leftBehind = false;
        try {
            const auto pending = store.loadPending();
            if (pending && pending->key == receipt.key &&
                pending->requestFingerprint == receipt.requestFingerprint) {
                leftBehind = true;
                store.discardPending(receipt);
                leftBehind = false;
            }
        } catch (...) {
        }
        if (leftBehind) {
            throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
        }
        throw SceneMutationTransactionFailures::receiptNotSaved(expectedRevision);
    }
    reached(SceneMutationTransactionStep::preparedReceiptWritten);

    // The committed receipt is renamed into place while the document is: with the prepared
    // receipt durable, a committed receipt beside the previous document is completed by the
    // recovery like a prepared one. Only the prepared receipt's removal waits for both. The
    // previous document's content is freed on a worker thread that nobody waits for (it is a
    // temporary file that the next lock's sweep removes should the process end first).
    std::exception_ptr writeFailure;
    std::optional<ProjectDocumentStore::StagedDocument> stagedDocument;
    BackgroundTask<bool> committedWrite;
    try {
        support::throwIfCancelled(stop);
        stagedDocument.emplace(documentStaging.get());
        stagedDocument->setCompactText(compactResult);
        committedWrite = BackgroundTask<bool>([&store, &committedStaging] {
            return store.writeCommittedKeepingPending(committedStaging.get());
        });
        documents_.commitStagedProjectDocumentKeepingPrevious(
            *stagedDocument, receipt.committedDocumentFingerprint, false);
    } catch (...) {
        writeFailure = std::current_exception();
    }
    if (!writeFailure) {
        try {
            runDetached([previous = std::make_shared<ProjectDocumentStore::StagedDocument>(
                             std::move(*stagedDocument))] { previous->removePrevious(); });
        } catch (...) {
            stagedDocument->removePrevious();
        }
    }
    // Whether the committed receipt landed, and then whether the prepared one is still there.
    std::optional<bool> pendingBesideCommitted;
    if (committedWrite.valid()) {
        try {
            pendingBesideCommitted = committedWrite.get();
        } catch (...) {
            // Not in place: written again in full below, or never.
        }
    }

    if (!writeFailure) {
        reached(SceneMutationTransactionStep::documentWritten);
        if (pendingBesideCommitted) {
            try {
                if (*pendingBesideCommitted) {
                    store.removePendingInBackground();
                }
            } catch (...) {
                throw RepositoryFailures::receiptNeedsRecovery(resultDocument.revision);
            }
        } else {
            SceneMutationRecovery::finishSceneMutationReceipt(receipt, store,
                                                              resultDocument.revision);
        }
        reached(SceneMutationTransactionStep::committed);
        if (options_.removeSupersededProjectMedia) {
            try {
                options_.removeSupersededProjectMedia(loaded, resultDocument, store.packageURL());
            } catch (...) {
            }
        }
        if (std::string released = store.releaseWrittenPendingBytes();
            released.capacity() <= kMaximumKeptReceiptBufferBytes) {
            receiptBuffer() = std::move(released);
        }
        return PersistedSceneMutationCommit{std::move(result), std::move(resultDocument),
                                            std::move(receipt.responsePayload), std::move(payloads),
                                            false};
    }

    // The write failed: find out what the disk holds. This settling is not cancellable.
    std::optional<LoadedProjectDocument> reloadedRecord;
    try {
        reloadedRecord = documents_.loadProjectForMutationWithFingerprint(key.projectID, {});
    } catch (...) {
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    BackgroundTask<std::string> notComputed;
    const std::string reloadedFingerprint =
        knownOrComputedFingerprint(*reloadedRecord, notComputed);
    std::optional<SceneDocument> reloaded = std::move(reloadedRecord->document);
    if (reloadedFingerprint == receipt.committedDocumentFingerprint) {
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, result.revision);
        return PersistedSceneMutationCommit{std::move(result), std::move(*reloaded),
                                            std::move(receipt.responsePayload), std::move(payloads),
                                            false};
    }
    if (reloadedFingerprint == receipt.previousDocumentFingerprint && *reloaded == loaded) {
        try {
            // A committed receipt that landed beside the previous document goes first: alone,
            // it would answer the request for a change that is not there.
            if (pendingBesideCommitted) {
                store.discardCommitted(receipt);
            }
            store.discardPending(receipt);
        } catch (...) {
            throw SceneMutationTransactionFailures::receiptNeedsRecovery(reloaded->revision);
        }
        std::rethrow_exception(writeFailure);
    }
    throw RepositoryFailures::journalInconsistent();
}

}  // namespace mirel::repository
