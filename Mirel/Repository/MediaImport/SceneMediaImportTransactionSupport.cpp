#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionSupport.h"

#include "Mirel/Repository/Library/RepositoryFailures.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Repository/Library/FileProjectAudioAssetFileValidator.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailureMapping.h"
#include "Mirel/Repository/MediaImport/KnownCopyChecksumValidator.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"
#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMediaImportTransaction.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetFileValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository::SceneMediaImportTransactionSupport {

namespace fs = std::filesystem;

namespace {

// Whether the prepared receipt of this import is still pending (also when the journal cannot be
// read: the next mutation lock may then still complete the import).
bool preparedReceiptRemains(const SceneMutationTransactionReceiptStore& store,
                            const SceneMutationTransactionReceipt& receipt) {
    try {
        const auto pending = store.loadPending();
        return pending && pending->key == receipt.key &&
               pending->requestFingerprint == receipt.requestFingerprint;
    } catch (...) {
        return true;
    }
}

// A failure of the recovery of an import whose prepared receipt is written. Its own failure
// stands unless it would report the project as unchanged while the receipt is still pending:
// the next mutation lock completes the import then, so the project has in effect changed.
std::exception_ptr unsettledImportFailure(std::exception_ptr error,
                                          const SceneMutationTransactionReceiptStore& store,
                                          const SceneMutationTransactionReceipt& receipt) {
    if (RepositoryFailureMapping::mappedFailure(error).projectUnchanged &&
        preparedReceiptRemains(store, receipt)) {
        return std::make_exception_ptr(
            SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt));
    }
    return error;
}

// The check of the committed document's media files with their digests. The copy the import has
// just moved into place was hashed while it was copied; it is not read again while it is the
// unchanged file this process wrote. Every other file is hashed. A file the previous document
// already named may be missing or changed (the project stays usable with it, shown as missing);
// every file the import adds must be in place.
void validateImportedMediaFiles(const scene::SceneDocument& document,
                                const scene::SceneDocument& previous, const fs::path& package) {
    const scene::MediaContentTypeTable contentTypes;
    const KnownCopyChecksumValidator checksums;
    const FileProjectAudioAssetFileValidator audio;
    std::vector<std::string> unavailable;
    scene::SceneBackgroundAssetFileValidator(contentTypes, checksums, audio)
        .validateBackgroundAssetFiles(document, package, true, {}, &unavailable);
    ProjectMediaFileCheck::refuseUnavailableAdditions(unavailable, document, previous);
}

// Writes the prepared receipt (see finishPreparedImport).
void writePreparedReceipt(const SceneMutationTransactionReceiptStore& store,
                          const SceneMutationTransactionReceipt& receipt,
                          const std::function<void()>& beforeWrite,
                          const scene::ProjectOperationFailure& notSaved,
                          const ProjectWriteGuard& guard) {
    try {
        if (beforeWrite) {
            beforeWrite();
        }
        // Lands only while the lock stands, as a document does.
        store.writePrepared(receipt, std::nullopt, [&guard] { guard.checkLock(); });
    } catch (...) {
        // With the lock lost, the writer that locked the new file may have swept the receipt's
        // temporary file away, or may be rolling the receipt forward if it landed.
        guard.checkLock();
        if (SceneMutationRecovery::pendingOfAnotherRequest(receipt, store)) {
            throw SceneMediaImportTransaction::revisionChangedFailure(
                receipt.result.previousRevision);
        }
        SceneMutationRecovery::discardUnwrittenPreparedReceipt(receipt, store);
        if (RepositoryFailureMapping::isWriteRefusal(std::current_exception())) {
            throw RepositoryFailures::projectReadOnly();
        }
        if (auto full = RepositoryFailureMapping::noSpaceFailure(std::current_exception())) {
            throw *full;
        }
        throw notSaved;
    }
}

using SupersededRemoval =
    std::function<void(const scene::SceneDocument&, const scene::SceneDocument&, const fs::path&)>;

// How often an import that lost its lock takes the lock again when it keeps being lost.
constexpr int kMaximumImportRelocks = 16;

// Whether the committed receipt of the import's key is this import's.
bool committedByAnotherWriter(const SceneMutationTransactionReceiptStore& store,
                              const SceneMutationTransactionReceipt& receipt) {
    std::optional<SceneMutationTransactionReceipt> finished;
    support::ignoringFailure("media import", "reading the receipt of an import that lost its lock",
                             [&] { finished = store.loadCommitted(receipt.key); });
    return finished && finished->requestFingerprint == receipt.requestFingerprint &&
           finished->committedDocumentFingerprint == receipt.committedDocumentFingerprint;
}

// How often an unsettled note of an import is written before it is given up (the sweep of a
// writer that locked a new lock file may take its temporary file away mid-write).
constexpr int kMaximumImportNoteWrites = 4;

// Whether the import of `receipt` is provably in `current`: its document was on disk (the
// journal shows it), or `current` holds the asset record only its document made. Another import
// of the same request identifier (another use case) makes a record of that identifier too: where
// the journal shows another commit made the import's revision, the record is that one's.
bool importLanded(const SceneMutationTransactionReceiptStore& store,
                  const SceneMutationTransactionReceipt& receipt,
                  const scene::SceneDocument& current) {
    bool landed = false;
    support::ignoringFailure("media import", "looking for an import nothing recorded", [&] {
        landed = SceneMutationRecovery::changeProvablyPresent(store, receipt, current) ||
                 (!SceneMutationRecovery::changeProvablyAbsent(store, receipt, current) &&
                  SceneMutationRecovery::importProvablyPresent(receipt, current));
    });
    return landed;
}

// Leaves the unsettled note of an import whose outcome is not known (or that is made but could
// not be recorded), so that the same request sent again is answered from it (see replayedImport).
void noteUnsettledImport(const SceneMutationTransactionReceiptStore& store,
                         const SceneMutationTransactionReceipt& receipt) {
    const SceneMutationTransactionReceipt committed =
        SceneMutationRecovery::committedReceipt(receipt);
    bool noted = false;
    for (int attempt = 0; attempt < kMaximumImportNoteWrites && !noted; ++attempt) {
        support::ignoringFailure("media import", "noting an import whose outcome is not known",
                                 [&] {
                                     store.writeUnsettled(committed);
                                     noted = true;
                                 });
    }
}

void forgetUnsettledImport(const SceneMutationTransactionReceiptStore& store,
                           const SceneMutationTransactionReceipt& receipt) {
    support::ignoringFailure("media import", "removing the note of a settled import",
                             [&] { store.removeUnsettled(receipt.key); });
}

// The outcome told when an import that lost its lock cannot look under a lock any more: "needs
// recovery" while its prepared receipt may still be rolled forward; once the import withdrew its
// receipt (no recovery lands its document afterwards), what the disk holds, and where that does
// not tell, "needs recovery" with an unsettled note for the same request sent again.
scene::SceneDocument settledImportWithoutLock(const SceneMutationTransactionReceiptStore& store,
                                              const SceneMutationTransactionReceipt& receipt,
                                              const ProjectDocumentStore& documents,
                                              bool withdrewOwn) {
    if (!withdrewOwn) {
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    if (committedByAnotherWriter(store, receipt)) {
        forgetUnsettledImport(store, receipt);
        return *receipt.preparedDocument;
    }
    std::optional<LoadedProjectDocument> loaded;
    support::ignoringFailure("media import", "reading the document of a withdrawn import", [&] {
        loaded = documents.loadProjectForMutationWithFingerprint(receipt.key.projectID, {});
    });
    if (loaded && importLanded(store, receipt, loaded->document)) {
        // Made, landed by a recovery that could not record it. Without a lock the note alone is
        // written; the same request sent again records the commit from it.
        noteUnsettledImport(store, receipt);
        return loaded->document;
    }
    // Refused only where the import provably is not there: a later document may hold it, landed
    // by a recovery that could not record it.
    if (!loaded || !SceneMutationRecovery::changeProvablyAbsent(store, receipt, loaded->document)) {
        noteUnsettledImport(store, receipt);
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    forgetUnsettledImport(store, receipt);
    throw SceneMediaImportTransaction::revisionChangedFailure(loaded->document.revision);
}

// An import whose prepared receipt is written and whose lock file was removed or replaced before
// it finished (or whose document another writer replaced): another process that locked the new
// file may be rolling it forward right now. The disk is looked at only under a lock that stands
// (`held` while it still does, else one taken again), and the outcome reported is what is there:
// the import committed (by that process's recovery, or by this one now that it holds the lock
// again), or refused when another commit replaced the previous document before this receipt was
// read: the receipt goes, and so does the copy the import placed, which nothing names.
scene::SceneDocument settleLostImport(const SceneMutationTransactionReceiptStore& store,
                                      const SceneMutationTransactionReceipt& receipt,
                                      const scene::SceneDocument& previous,
                                      const ProjectDocumentStore& documents,
                                      const ProjectMediaFileCheck& media,
                                      const ProjectLockManager& locks,
                                      const support::FileLock& held,
                                      const SupersededRemoval& removeSuperseded) {
    const std::string& projectID = receipt.key.projectID;
    // Whether this import removed its own receipt, withdrawing it.
    bool withdrewOwn = false;
    for (int attempt = 0; attempt < kMaximumImportRelocks; ++attempt) {
        // A lock that still stands is kept: taking it again would wait for this very import.
        support::FileLock relocked;
        if (!held.stillNamesLockedFile()) {
            bool relockFailed = false;
            try {
                relocked = locks.lockProject(projectID, {});
            } catch (...) {
                relockFailed = true;
            }
            if (relockFailed) {
                return settledImportWithoutLock(store, receipt, documents, withdrewOwn);
            }
        }
        const ProjectWriteGuard guard(relocked.isHeld() ? relocked : held, documents, projectID);
        try {
            if (committedByAnotherWriter(store, receipt)) {
                return *receipt.preparedDocument;
            }
            LoadedProjectDocument loaded =
                documents.loadProjectForMutationWithFingerprint(projectID, {});
            const scene::SceneDocument& current = loaded.document;
            const std::string fingerprint = ProjectDocumentStore::documentFingerprint(current);
            if (!preparedReceiptRemains(store, receipt)) {
                if (fingerprint == receipt.committedDocumentFingerprint ||
                    (withdrewOwn && importLanded(store, receipt, current))) {
                    // Rolled forward as far as the document by a recovery that stopped there,
                    // before this import withdrew the receipt: the import is made (also where
                    // another commit went on top of it since).
                    guard.checkLock();
                    SceneMutationRecovery::finishSceneMutationReceipt(receipt, store,
                                                                      receipt.result.revision);
                    forgetUnsettledImport(store, receipt);
                    return current;
                }
                if (withdrewOwn &&
                    !SceneMutationRecovery::changeProvablyAbsent(store, receipt, current)) {
                    // Withdrawn as the lock went: a recovery that judged the receipt before may
                    // have landed its document, and a later commit may stand on it. Not told
                    // refused; the same request sent again is answered from the note.
                    noteUnsettledImport(store, receipt);
                    throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
                }
                // Given up by another writer's recovery (its copy had changed), or withdrawn by
                // this import: withdrawn receipts land no document afterwards, so it is not in the
                // project. The copy it placed goes when this import withdrew it.
                if (withdrewOwn && removeSuperseded && guard.lockStillHeld()) {
                    support::ignoringFailure("media import",
                                             "removing the copy of a refused import", [&] {
                                                 removeSuperseded(*receipt.preparedDocument,
                                                                  current, store.packageURL());
                                             });
                }
                forgetUnsettledImport(store, receipt);
                throw SceneMediaImportTransaction::revisionChangedFailure(current.revision);
            }
            if (fingerprint == receipt.committedDocumentFingerprint ||
                (fingerprint == receipt.previousDocumentFingerprint && current == previous)) {
                return MediaImportRecovery(documents, media)
                    .resolveInterruptedMediaImport(receipt, previous, store, guard);
            }
            guard.checkLock();
            // The withdrawal may leave the outcome unknown (a lock lost as the receipt is taken
            // lets a recovery that judged it land it first): the note goes down before it.
            noteUnsettledImport(store, receipt);
            // Withdrawn, so that a recovery that judged the receipt and is about to write its
            // document lands nothing; a document replaced meanwhile is looked at again.
            if (!store.withdrawPending(
                    receipt, [&] { guard.check(loaded.fileStamp); }, &withdrewOwn)) {
                throw LostProjectWrite();
            }
            forgetUnsettledImport(store, receipt);
            if (removeSuperseded && guard.lockStillHeld()) {
                support::ignoringFailure(
                    "media import", "removing the copy of a refused import", [&] {
                        removeSuperseded(*receipt.preparedDocument, current, store.packageURL());
                    });
            }
            throw SceneMediaImportTransaction::revisionChangedFailure(current.revision);
        } catch (const LostProjectWrite&) {
            // Lost again: looked at once more under the lock taken next.
        }
    }
    return settledImportWithoutLock(store, receipt, documents, withdrewOwn);
}

// settleLostImport, whose failure is reported as settled (see unsettledImportFailure).
scene::SceneDocument settleLostImportReporting(const SceneMutationTransactionReceiptStore& store,
                                               const SceneMutationTransactionReceipt& receipt,
                                               const scene::SceneDocument& previous,
                                               const ProjectDocumentStore& documents,
                                               const ProjectMediaFileCheck& media,
                                               const ProjectLockManager& locks,
                                               const support::FileLock& held,
                                               const SupersededRemoval& removeSuperseded) {
    try {
        return settleLostImport(store, receipt, previous, documents, media, locks, held,
                                removeSuperseded);
    } catch (...) {
        std::rethrow_exception(unsettledImportFailure(std::current_exception(), store, receipt));
    }
}

// The steps after the prepared receipt (see finishPreparedImport). Returns the committed
// document.
scene::SceneDocument commitPreparedImport(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    const std::function<std::optional<PlacedMediaCopy>()>& moveCopy,
    const std::function<void(SceneMediaImportTransactionStep)>& announce,
    const SupersededRemoval& removeSuperseded, const ProjectWriteGuard& guard,
    const HeldImportLock& held, const ProjectLockManager& locks) {
    const scene::SceneDocument& document = *receipt.preparedDocument;
    scene::SceneDocument committed = document;
    bool lost = false;
    try {
        const auto pendingFile = SceneMutationRecovery::pendingFileOf(store, receipt);
        announce(SceneMediaImportTransactionStep::moveIntoAssets);
        guard.checkLock();
        // A copy placed once another writer's recovery gave the receipt up goes back.
        PlacedMediaCopies::settleNamingPlacedCopy(
            moveCopy(), receipt, store, documents,
            [&] { return store.pendingFileIdentity() == pendingFile; },
            [&] {
                validateImportedMediaFiles(document, previous, store.packageURL());
                announce(SceneMediaImportTransactionStep::documentWrite);
                // As any settling of the receipt: not once that recovery gave it up.
                SceneMutationRecovery::writeSettlingDocument(documents, store, document, guard,
                                                             held.judged, pendingFile);
            });
        announce(SceneMediaImportTransactionStep::committedReceipt);
        guard.checkLock();
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, receipt.result.revision);
    } catch (const LostProjectWrite&) {
        lost = true;
    } catch (...) {
        try {
            committed = MediaImportRecovery(documents, media)
                            .resolveInterruptedMediaImport(receipt, previous, store, guard);
        } catch (const LostProjectWrite&) {
            lost = true;
        } catch (...) {
            std::rethrow_exception(
                unsettledImportFailure(std::current_exception(), store, receipt));
        }
    }
    if (lost) {
        committed = settleLostImportReporting(store, receipt, previous, documents, media, locks,
                                              held.lock, removeSuperseded);
    }
    // Only under a lock that still stands: once its file is replaced, another writer may be
    // placing copies. Left to the next sweep otherwise.
    if (removeSuperseded && held.lock.stillNamesLockedFile()) {
        // The import is committed; copies left behind only take space until the next sweep.
        support::ignoringFailure("media import", "removing superseded media copies", [&] {
            removeSuperseded(previous, committed, store.packageURL());
        });
    }
    return committed;
}

}  // namespace

bool isAcceptableSourceURL(const fs::path& source) {
    const std::string& text = source.native();
    return !text.empty() && source.is_absolute() && text.size() <= kMaximumSourcePathBytes;
}

std::chrono::system_clock::time_point importTime(std::chrono::system_clock::time_point now,
                                                 const scene::SceneDocument& document) {
    using std::chrono::floor;
    using std::chrono::seconds;
    return std::max(
        std::chrono::system_clock::time_point(floor<seconds>(now)),
        std::chrono::system_clock::time_point(floor<seconds>(document.metadata.updatedAt)));
}

bool pendingReceiptNamesStaging(const SceneMutationTransactionReceiptStore& store,
                                const fs::path& staging) {
    try {
        const auto pending = store.loadPending();
        if (!pending || !pending->mediaRecovery) {
            return false;
        }
        const auto descriptor =
            SceneMutationMediaRecoveryDescriptor::fromJSON(*pending->mediaRecovery);
        return descriptor.stagingRelativePath ==
               ProjectBackgroundMediaFileCopier::relativePath(
                   MediaFileAccess::standardized(staging), store.packageURL());
    } catch (...) {
        return true;
    }
}

SceneMutationTransactionReceipt preparedImportReceipt(const scene::SceneMutationTransactionKey& key,
                                                      const std::string& requestFingerprint,
                                                      const std::string& requestID,
                                                      const scene::SceneDocument& previous,
                                                      const scene::SceneDocument& document,
                                                      const scene::JSONValue& output,
                                                      scene::JSONValue mediaRecovery) {
    scene::SceneMutationTransactionResult result;
    result.projectID = key.projectID;
    result.useCase = key.useCase;
    result.contractMajor = key.contractMajor;
    result.previousRevision = previous.revision;
    result.revision = previous.revision + 1;
    result.requestID = requestID;
    result.changed = true;
    result.operationCount = 1;
    result.updatedAt = document.metadata.updatedAt;

    SceneMutationTransactionReceipt receipt;
    receipt.state = SceneMutationReceiptState::prepared;
    receipt.key = key;
    receipt.requestFingerprint = requestFingerprint;
    receipt.previousDocumentFingerprint = ProjectDocumentStore::documentFingerprint(previous);
    receipt.committedDocumentFingerprint = ProjectDocumentStore::documentFingerprint(document);
    receipt.result = result;
    receipt.responsePayload = SceneMutationTransactionReceiptStore::encodeResponse(output);
    receipt.responsePayloadFingerprint =
        SceneMutationTransactionReceiptStore::responsePayloadFingerprint(receipt.responsePayload);
    receipt.mediaRecovery = std::move(mediaRecovery);
    receipt.preparedDocument = document;
    return receipt;
}

ReplayedImport finishPreparedImport(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    const std::function<std::optional<PlacedMediaCopy>()>& moveCopy,
    const std::function<void(SceneMediaImportTransactionStep)>& announce,
    const scene::ProjectOperationFailure& notSaved,
    const std::function<void(const scene::SceneDocument&, const scene::SceneDocument&,
                             const std::filesystem::path&)>& removeSuperseded,
    std::stop_token stop, const ProjectLockManager& locks, const HeldImportLock& held) {
    // The last point where a stop ends the import; from the prepared receipt on it runs to its end.
    support::throwIfCancelled(stop);
    const std::string& projectID = receipt.key.projectID;
    // The lock file itself is asked, not what this process last locked: another thread of it may
    // have locked the file that replaced this one.
    const ProjectWriteGuard guard(held.lock, documents, projectID);
    // Nothing is written by an import whose lock file was removed or replaced while it was held
    // (another process may have locked a new one and changed the project meanwhile), nor by one
    // whose document is no longer the file it judged.
    bool stillHolding = true;
    try {
        guard.check(held.judged);
    } catch (const LostProjectWrite&) {
        stillHolding = false;
    }
    if (!stillHolding) {
        std::int64_t revision = previous.revision;
        support::ignoringFailure("media import", "reading the revision a lost lock left", [&] {
            revision = documents.loadProjectForMutation(receipt.key.projectID, {}).revision;
        });
        throw SceneMediaImportTransaction::revisionChangedFailure(revision);
    }
    bool preparedLost = false;
    try {
        writePreparedReceipt(
            store, receipt, [&] { announce(SceneMediaImportTransactionStep::preparedReceipt); },
            notSaved, guard);
    } catch (const LostProjectWrite&) {
        preparedLost = true;
    }
    scene::SceneDocument committed =
        preparedLost ? settleLostImportReporting(store, receipt, previous, documents, media, locks,
                                                 held.lock, removeSuperseded)
                     : commitPreparedImport(store, receipt, previous, documents, media, moveCopy,
                                            announce, removeSuperseded, guard, held, locks);
    return {receipt.result,
            SceneMutationTransactionReceiptStore::decodeResponse(receipt.responsePayload),
            std::move(committed)};
}

scene::SceneMediaImportTransactionCommit importCommit(ReplayedImport answer, bool wasReplayed) {
    return {std::move(answer.result), std::move(answer.output), std::move(answer.document),
            wasReplayed, std::nullopt};
}

std::optional<scene::SceneMediaImportTransactionCommit> replayedCommit(
    std::optional<ReplayedImport> answer) {
    if (!answer) {
        return std::nullopt;
    }
    return importCommit(std::move(*answer), true);
}

std::optional<ReplayedImport> replayedUnsettledImport(
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationTransactionKey& key, const std::string& fingerprint,
    const ProjectDocumentStore& documents) {
    const auto unsettled = store.loadUnsettled(key);
    if (!unsettled) {
        return std::nullopt;
    }
    SceneMutationRecovery::validateReceipt(*unsettled, SceneMutationReceiptState::committed,
                                           key.projectID);
    scene::SceneDocument current = documents.loadProjectForMutation(key.projectID, {});
    const bool sameRequest = unsettled->requestFingerprint == fingerprint;
    if (importLanded(store, *unsettled, current)) {
        if (!sameRequest) {
            throw SceneMediaImportTransaction::requestReusedFailure();
        }
        // The answer stands whether or not the record can be written now; the note stays then.
        support::ignoringFailure("media import", "recording an import found in the project", [&] {
            store.writeCommitted(*unsettled);
            store.removeUnsettled(key);
        });
        return ReplayedImport{
            unsettled->result,
            SceneMutationTransactionReceiptStore::decodeResponse(unsettled->responsePayload),
            std::move(current)};
    }
    if (!SceneMutationRecovery::changeProvablyAbsent(store, *unsettled, current)) {
        if (!sameRequest) {
            throw SceneMediaImportTransaction::requestReusedFailure();
        }
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
    // Provably not made: the key is not spent, and the request goes on as a new one.
    store.removeUnsettled(key);
    return std::nullopt;
}

std::optional<ReplayedImport> replayedImport(const SceneMutationTransactionReceiptStore& store,
                                             const scene::SceneMutationTransactionKey& key,
                                             const std::string& fingerprint,
                                             const ProjectDocumentStore& documents) {
    const auto committed = store.loadCommitted(key);
    if (!committed) {
        return replayedUnsettledImport(store, key, fingerprint, documents);
    }
    SceneMutationRecovery::validateReceipt(*committed, SceneMutationReceiptState::committed,
                                           key.projectID);
    if (committed->requestFingerprint != fingerprint) {
        throw SceneMediaImportTransaction::requestReusedFailure();
    }
    scene::SceneDocument current = documents.loadProjectForMutation(key.projectID, {});
    SceneMutationTransactionValidator::validateReplayDocument(current, *committed);
    return ReplayedImport{
        committed->result,
        SceneMutationTransactionReceiptStore::decodeResponse(committed->responsePayload),
        std::move(current)};
}

void runStagedImport(const ProjectLockManager& locks, const ProjectDocumentStore& documents,
                     const std::string& projectID,
                     const SceneMutationTransactionReceiptStore& store, std::stop_token stop,
                     const StagedImportSteps& steps) {
    // First pass: a stored result answers at once, without copying anything.
    bool replayed = false;
    locks.withProjectMutationLock(projectID, stop, [&] {
        replayed = steps.replay();
        if (!replayed) {
            steps.loadValidated();
        }
    });
    if (replayed) {
        return;
    }

    steps.stage();
    bool keepsStaging = false;
    try {
        const support::FileLock lock = locks.lockProjectForMutation(projectID, stop);
        if (!steps.replay()) {
            // Stamped before the read: a file replaced in between fails the check at the rename.
            HeldImportLock held{lock, documents.documentFileStamp(projectID)};
            const scene::SceneDocument current = steps.loadValidated();
            try {
                steps.commit(current, held);
            } catch (...) {
                keepsStaging = pendingReceiptNamesStaging(store, steps.stagingURL());
                throw;
            }
        }
    } catch (...) {
        if (!keepsStaging) {
            steps.discard();
        }
        throw;
    }
    steps.discard();
}

std::optional<ReplayedImport> replayImportUnderLock(
    const ProjectLockManager& locks, const ProjectDocumentStore& documents,
    const SceneMutationTransactionReceiptStore& store,
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop) {
    const std::string fingerprint = request.fingerprint();
    std::optional<ReplayedImport> answer;
    locks.withProjectMutationLock(request.key.projectID, stop, [&] {
        answer = replayedImport(store, request.key, fingerprint, documents);
        if (!answer) {
            const scene::SceneDocument current =
                documents.loadProjectForMutation(request.key.projectID, stop);
            // A request that lands on a newer revision has the import itself judge the document.
            if (current.revision != request.expectedRevision &&
                !(request.landsOnNewerRevision && current.revision > request.expectedRevision)) {
                throw SceneMediaImportTransaction::revisionChangedFailure(current.revision);
            }
        }
    });
    return answer;
}

std::optional<scene::SceneMediaImportTransactionCommit> replayImportRequest(
    const ProjectLibraryLayout& layout, const ProjectLockManager& locks,
    const ProjectDocumentStore& documents,
    const scene::SceneMutationIntentTransactionRequest& request, std::stop_token stop,
    const std::function<void()>& validateHeader) {
    try {
        validateHeader();
        const SceneMutationTransactionReceiptStore store(
            MediaFileAccess::standardized(layout.packageURL(request.key.projectID)));
        return replayedCommit(replayImportUnderLock(locks, documents, store, request, stop));
    } catch (...) {
        throw RepositoryFailureMapping::mappedFailure(std::current_exception());
    }
}

void discardIgnoringErrors(const std::function<void()>& discard) noexcept {
    support::ignoringFailure("media import", "discarding a staged media copy", discard);
}

}  // namespace mirel::repository::SceneMediaImportTransactionSupport
