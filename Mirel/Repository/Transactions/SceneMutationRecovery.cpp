#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/PreparedMediaCopyRecovering.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/SHA256.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::SceneDocument;

namespace {

constexpr std::int64_t kMaximumOperationCount = 64;

// The key's own rules have thrown their failures already (see validateReceipt).
bool isValidKey(const scene::SceneMutationTransactionKey& key, const std::string& projectID) {
    return key.projectID == projectID &&
           key.contractMajor == scene::SceneMutationContract::kContractMajor &&
           scene::SceneMutationContract::isValidContractIdentifier(key.useCase);
}

bool isReceiptValid(const SceneMutationTransactionReceipt& receipt, SceneMutationReceiptState state,
                    const std::string& projectID) {
    const auto& result = receipt.result;
    if (receipt.formatVersion != SceneMutationTransactionReceipt::kFormatVersion ||
        receipt.state != state || !isValidKey(receipt.key, projectID) ||
        !result.matches(receipt.key) || result.operationCount < 1 ||
        result.operationCount > kMaximumOperationCount || receipt.responsePayload.empty() ||
        receipt.responsePayload.size() >
            SceneMutationTransactionReceiptStore::kMaximumPayloadBytes ||
        support::sha256Hex(receipt.responsePayload) != receipt.responsePayloadFingerprint ||
        !support::isSHA256Hex(receipt.requestFingerprint) ||
        !support::isSHA256Hex(receipt.previousDocumentFingerprint) ||
        !support::isSHA256Hex(receipt.committedDocumentFingerprint)) {
        return false;
    }
    if (result.changed) {
        if (result.previousRevision < 0 ||
            result.previousRevision >= std::numeric_limits<std::int64_t>::max() ||
            result.revision != result.previousRevision + 1 ||
            receipt.previousDocumentFingerprint == receipt.committedDocumentFingerprint) {
            return false;
        }
    } else if (state != SceneMutationReceiptState::committed || result.previousRevision < 0 ||
               result.revision != result.previousRevision ||
               receipt.previousDocumentFingerprint != receipt.committedDocumentFingerprint) {
        return false;
    }
    if (state == SceneMutationReceiptState::committed) {
        return !receipt.preparedDocument && !receipt.mediaRecovery;
    }
    const std::optional<scene::SceneDocument>& prepared = receipt.preparedDocument;
    if (!prepared || prepared->projectID != projectID || prepared->revision != result.revision ||
        prepared->metadata.updatedAt != result.updatedAt) {
        return false;
    }
    try {
        if (ProjectDocumentStore::documentFingerprint(*receipt.preparedDocument) !=
            receipt.committedDocumentFingerprint) {
            return false;
        }
    } catch (...) {
        return false;
    }
    if (!SceneMutationRecovery::isMediaImportUseCase(receipt.key.useCase)) {
        return !receipt.mediaRecovery;
    }
    if (!receipt.mediaRecovery) {
        return false;
    }
    // A descriptor that breaks its own rules fails with the descriptor's failure.
    SceneMutationMediaRecoveryDescriptor descriptor;
    try {
        descriptor = SceneMutationMediaRecoveryDescriptor::fromJSON(*receipt.mediaRecovery);
    } catch (...) {
        throw SceneMutationMediaRecoveryValidator::failure();
    }
    SceneMutationMediaRecoveryValidator::validated(descriptor);
    return true;
}

using RecoveryIndexUse = SceneMutationTransactionReceiptStore::IndexUse;

// How many of the newest committed receipts are looked through for the commit that replaced a
// prepared receipt's base.
constexpr std::size_t kSupersedingReceiptLooks = 64;

// Whether another request committed the revision `prepared` would make, from the same document:
// then `prepared` was written after that commit's lock judged the journal, by a writer whose lock
// was lost, and can never be rolled forward (its writer withdraws it once it looks again).
bool supersededByAnotherCommit(const SceneMutationTransactionReceiptStore& store,
                               const SceneMutationTransactionReceipt& prepared,
                               const SceneDocument& current,
                               std::size_t looks = kSupersedingReceiptLooks,
                               RecoveryIndexUse indexUse = RecoveryIndexUse::choosesReceipts) {
    const auto& result = prepared.result;
    if (!result.changed || current.revision < result.revision) {
        return false;
    }
    std::multimap<std::int64_t, SceneMutationTransactionReceipt> committed;
    try {
        committed = store.loadCommittedOfRevisions(result.previousRevision, result.revision, looks,
                                                   nullptr, indexUse);
    } catch (...) {
        return false;
    }
    const auto [first, last] = committed.equal_range(result.revision);
    for (auto it = first; it != last; ++it) {
        const SceneMutationTransactionReceipt& other = it->second;
        if (other.key != prepared.key && other.result.changed &&
            other.result.previousRevision == result.previousRevision &&
            other.previousDocumentFingerprint == prepared.previousDocumentFingerprint) {
            return true;
        }
    }
    return false;
}

// The package path of the media copy a prepared import recorded, for the log.
std::string preparedDocumentCopyPath(const SceneMutationTransactionReceipt& prepared) {
    try {
        return SceneMutationMediaRecoveryDescriptor::fromJSON(*prepared.mediaRecovery)
            .finalRelativePath;
    } catch (...) {
        return "(unrecorded)";
    }
}

}  // namespace

SceneMutationRecovery::SceneMutationRecovery(const ProjectLibraryLayout& layout,
                                             const ProjectDocumentStore& documents,
                                             const ProjectMediaFileCheck& media,
                                             PreparedMediaCopyRecovering* mediaRecovery,
                                             UnreferencedMediaRemoval removeUnreferencedMedia)
    : layout_(layout),
      documents_(documents),
      media_(media),
      mediaRecovery_(mediaRecovery),
      removeUnreferencedMedia_(std::move(removeUnreferencedMedia)) {}

bool SceneMutationRecovery::isMediaImportUseCase(const std::string& useCase) {
    return SceneMutationMediaRecoveryValidator::isMediaImportUseCase(useCase);
}

void SceneMutationRecovery::validateReceipt(const SceneMutationTransactionReceipt& receipt,
                                            SceneMutationReceiptState state,
                                            const std::string& projectID) {
    SceneMutationTransactionValidator::validateSceneMutationKey(receipt.key);
    if (!isReceiptValid(receipt, state, projectID)) {
        throw RepositoryFailures::journalInconsistent();
    }
}

SceneMutationTransactionReceipt SceneMutationRecovery::committedReceipt(
    const SceneMutationTransactionReceipt& prepared) {
    SceneMutationTransactionReceipt committed;
    committed.formatVersion = prepared.formatVersion;
    committed.state = SceneMutationReceiptState::committed;
    committed.key = prepared.key;
    committed.requestFingerprint = prepared.requestFingerprint;
    committed.previousDocumentFingerprint = prepared.previousDocumentFingerprint;
    committed.committedDocumentFingerprint = prepared.committedDocumentFingerprint;
    committed.result = prepared.result;
    committed.responsePayload = prepared.responsePayload;
    committed.responsePayloadFingerprint = prepared.responsePayloadFingerprint;
    return committed;
}

void SceneMutationRecovery::finishSceneMutationReceipt(
    const SceneMutationTransactionReceipt& prepared,
    const SceneMutationTransactionReceiptStore& store, std::int64_t revision) {
    try {
        store.writeCommitted(committedReceipt(prepared));
    } catch (...) {
        throw RepositoryFailures::receiptNeedsRecovery(revision);
    }
}

void SceneMutationRecovery::discardUnwrittenPreparedReceipt(
    const SceneMutationTransactionReceipt& prepared,
    const SceneMutationTransactionReceiptStore& store) {
    std::optional<SceneMutationTransactionReceipt> pending;
    // A pending receipt that cannot be read is not this request's: the next lock's recovery
    // judges it.
    support::ignoringFailure("repository", "reading back a receipt whose write failed",
                             [&] { pending = store.loadPending(); });
    if (!pending || pending->key != prepared.key ||
        pending->requestFingerprint != prepared.requestFingerprint) {
        return;
    }
    try {
        store.discardPending(prepared);
    } catch (...) {
        throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
    }
}

bool SceneMutationRecovery::pendingOfAnotherRequest(
    const SceneMutationTransactionReceipt& prepared,
    const SceneMutationTransactionReceiptStore& store) {
    std::optional<SceneMutationTransactionReceipt> pending;
    support::ignoringFailure("repository", "reading the receipt beside one whose write failed",
                             [&] { pending = store.loadPending(); });
    return pending && (pending->key != prepared.key ||
                       pending->requestFingerprint != prepared.requestFingerprint);
}

SceneMutationTransactionReceiptStore::PendingFileIdentity SceneMutationRecovery::pendingFileOf(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt) {
    const auto before = store.pendingFileIdentity();
    std::optional<SceneMutationTransactionReceipt> pending;
    support::ignoringFailure("repository", "reading the receipt a settling write judges",
                             [&] { pending = store.loadPending(); });
    if (!before || !pending || !(pending->key == receipt.key) ||
        pending->requestFingerprint != receipt.requestFingerprint ||
        store.pendingFileIdentity() != before) {
        throw LostProjectWrite();
    }
    return *before;
}

void SceneMutationRecovery::writeSettlingDocument(
    const ProjectDocumentStore& documents, const SceneMutationTransactionReceiptStore& store,
    const SceneDocument& document, const ProjectWriteGuard& guard,
    const std::optional<ProjectDocumentFileStamp>& judged,
    const SceneMutationTransactionReceiptStore::PendingFileIdentity& pendingFile,
    const std::function<void()>& beforeRename) {
    documents.writeSettlingProjectDocument(
        document,
        [&] {
            guard.check(judged);
            if (store.pendingFileIdentity() != pendingFile) {
                support::log(support::LogLevel::warning, "repository",
                             "a settling write of " + document.projectID +
                                 " found its receipt taken away; it writes nothing");
                throw LostProjectWrite();
            }
            if (beforeRename) {
                beforeRename();
            }
        },
        judged);
}

// A prepared transaction whose journal was found consistent with the package, before anything
// in the package is changed.
struct SceneMutationRecovery::Judgement {
    SceneMutationTransactionReceipt prepared;
    bool hasCommittedTwin = false;
    SceneDocument current;
    bool documentWritten = false;
    // The file `current` was read from.
    std::optional<ProjectDocumentFileStamp> currentFile;
    // The file "pending.json" was, the same before and after `prepared` was read from it.
    std::optional<SceneMutationTransactionReceiptStore::PendingFileIdentity> pendingFile;
    // Another request committed the revision `prepared` would make from the same document (see
    // supersededByAnotherCommit): the receipt is withdrawn, nothing else is changed.
    bool superseded = false;
};

std::optional<SceneMutationRecovery::Judgement> SceneMutationRecovery::judge(
    const std::string& projectID, std::stop_token stop,
    SceneMutationTransactionReceiptStore::Access access) const {
    const fs::path package = layout_.packageURL(projectID);
    struct stat status {};
    // Only a real package folder can hold a journal. Anything else at the path (nothing, a link,
    // a file) is left to the operation, whose own checks refuse it with its own failure.
    if (::lstat(package.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    const SceneMutationTransactionReceiptStore store(package, access);
    const auto pendingFile = store.pendingFileIdentity();
    auto prepared = store.loadPending();
    if (!prepared) {
        return std::nullopt;
    }
    if (!pendingFile || store.pendingFileIdentity() != pendingFile) {
        // Taken away or replaced while it was read (a writer that lost its lock withdrawing it):
        // judged again under the lock taken again.
        throw LostProjectWrite();
    }
    validateReceipt(*prepared, SceneMutationReceiptState::prepared, projectID);

    const auto committed = store.loadCommitted(prepared->key);
    if (committed) {
        validateReceipt(*committed, SceneMutationReceiptState::committed, projectID);
        if (committed->requestFingerprint != prepared->requestFingerprint ||
            committed->previousDocumentFingerprint != prepared->previousDocumentFingerprint ||
            committed->committedDocumentFingerprint != prepared->committedDocumentFingerprint ||
            !(committed->result == prepared->result) ||
            committed->responsePayload != prepared->responsePayload ||
            committed->responsePayloadFingerprint != prepared->responsePayloadFingerprint) {
            throw RepositoryFailures::journalInconsistent();
        }
    }

    LoadedProjectDocument loaded =
        documents_.loadProjectForMutationWithFingerprint(projectID, stop);
    Judgement judgement{std::move(*prepared),       committed.has_value(),
                        std::move(loaded.document), false,
                        loaded.fileStamp,           pendingFile};
    const std::string fingerprint = ProjectDocumentStore::documentFingerprint(judgement.current);
    const auto& result = judgement.prepared.result;
    if (fingerprint == judgement.prepared.previousDocumentFingerprint) {
        if (judgement.current.revision != result.previousRevision) {
            throw RepositoryFailures::journalInconsistent();
        }
    } else if (fingerprint == judgement.prepared.committedDocumentFingerprint) {
        if (judgement.current.revision != result.revision) {
            throw RepositoryFailures::journalInconsistent();
        }
        judgement.documentWritten = true;
    } else if (!judgement.hasCommittedTwin &&
               supersededByAnotherCommit(store, judgement.prepared, judgement.current)) {
        // Only a receipt never acknowledged: one whose own commit was recorded and whose document
        // is gone refuses the project.
        judgement.superseded = true;
        return judgement;
    } else {
        throw RepositoryFailures::journalInconsistent();
    }
    if (judgement.prepared.mediaRecovery) {
        if (mediaRecovery_ == nullptr) {
            throw RepositoryFailures::journalInconsistent();
        }
        mediaRecovery_->checkPreparedMediaCopy(judgement.prepared,
                                               *judgement.prepared.preparedDocument);
    }
    return judgement;
}

bool SceneMutationRecovery::changeProvablyAbsent(const SceneMutationTransactionReceiptStore& store,
                                                 const SceneMutationTransactionReceipt& receipt,
                                                 const SceneDocument& onDisk) {
    const auto& result = receipt.result;
    if (!result.changed ||
        ProjectDocumentStore::documentFingerprint(onDisk) == receipt.committedDocumentFingerprint) {
        return false;
    }
    // Every commit advances the revision: a document holding the change is of its revision or
    // newer, and of that very revision only the change's own document is.
    if (onDisk.revision <= result.revision) {
        return true;
    }
    // The question is settled only once: every receipt is looked through, however old. The
    // index only picks the receipts read: where its pick shows nothing, every receipt is read, so
    // that a line that lies about its receipt never decides the answer.
    constexpr std::size_t kEveryReceipt = std::numeric_limits<std::size_t>::max();
    return supersededByAnotherCommit(store, receipt, onDisk, kEveryReceipt) ||
           supersededByAnotherCommit(store, receipt, onDisk, kEveryReceipt,
                                     RecoveryIndexUse::readEveryReceipt);
}

bool SceneMutationRecovery::changeProvablyPresent(const SceneMutationTransactionReceiptStore& store,
                                                  const SceneMutationTransactionReceipt& receipt,
                                                  const SceneDocument& onDisk) {
    const auto& result = receipt.result;
    if (!result.changed) {
        return false;
    }
    if (ProjectDocumentStore::documentFingerprint(onDisk) == receipt.committedDocumentFingerprint) {
        return true;
    }
    if (onDisk.revision <= result.revision) {
        return false;
    }
    // Whoever wrote the next revision read the change's document from "project.json" first: a
    // receipt of any age, committed, noted as unsettled or pending, that started from it shows it.
    // The index only picks the receipts read: where its pick shows nothing, every receipt is read.
    const auto startedFromChange = [&](RecoveryIndexUse indexUse) {
        std::vector<SceneMutationTransactionReceipt> next;
        try {
            next = store.loadStartedFromRevision(result.revision, nullptr, indexUse);
        } catch (...) {
            return false;
        }
        return std::any_of(
            next.begin(), next.end(), [&](const SceneMutationTransactionReceipt& other) {
                return other.key != receipt.key &&
                       other.previousDocumentFingerprint == receipt.committedDocumentFingerprint;
            });
    };
    return startedFromChange(RecoveryIndexUse::choosesReceipts) ||
           startedFromChange(RecoveryIndexUse::readEveryReceipt);
}

bool SceneMutationRecovery::importProvablyPresent(const SceneMutationTransactionReceipt& receipt,
                                                  const SceneDocument& onDisk) {
    if (!isMediaImportUseCase(receipt.key.useCase) || onDisk.revision < receipt.result.revision) {
        return false;
    }
    // An import's asset record carries its request identifier and the revision it made, and an
    // import whose identifier a record of the document already carries is refused: a record of
    // both was made by this import's own document.
    for (const scene::JSONValue& entry : onDisk.assets) {
        const scene::JSONObject* object = entry.object();
        if (object == nullptr) {
            continue;
        }
        const scene::JSONValue* operation = object->find(scene::kOperationIDKey);
        const scene::JSONValue* revision = object->find(scene::kRevisionKey);
        if (operation != nullptr && operation->string() != nullptr &&
            *operation->string() == receipt.key.requestID && revision != nullptr &&
            revision->int64Value() == receipt.result.revision) {
            return true;
        }
    }
    return false;
}

void SceneMutationRecovery::checkPreparedSceneMutation(const std::string& projectID,
                                                       std::stop_token stop) {
    judge(projectID, stop, SceneMutationTransactionReceiptStore::Access::readOnly);
}

void SceneMutationRecovery::restoreWithdrawnReceipt(const std::string& projectID,
                                                    std::stop_token stop) const {
    const fs::path package = layout_.packageURL(projectID);
    struct stat status {};
    if (::lstat(package.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return;
    }
    // A receipt a killed writer took away to withdraw it may be another request's, whose change
    // only this recovery can finish: it is judged where pending.json would have been.
    SceneMutationTransactionReceiptStore(package).restoreWithdrawnPending([&] {
        return ProjectDocumentStore::documentFingerprint(
            documents_.loadProjectForMutationWithFingerprint(projectID, stop).document);
    });
}

std::optional<std::int64_t> SceneMutationRecovery::recoverPreparedSceneMutationIfNeeded(
    const std::string& projectID, std::stop_token stop, const support::FileLock& lock) {
    // Everything that can find the journal inconsistent runs first: a package that is refused
    // is left exactly as it was, for repair by hand.
    std::optional<Judgement> judgement;
    try {
        restoreWithdrawnReceipt(projectID, stop);
        judgement = judge(projectID, stop, SceneMutationTransactionReceiptStore::Access::readWrite);
    } catch (...) {
        // Judged while a process that locked the file replacing this lock's was changing the
        // journal: not a verdict on it. It is judged again under the lock taken again.
        if (!lock.stillNamesLockedFile()) {
            throw LostProjectWrite();
        }
        throw;
    }
    if (!judgement) {
        return std::nullopt;
    }
    const fs::path package = layout_.packageURL(projectID);
    const SceneMutationTransactionReceiptStore store(package);
    const SceneMutationTransactionReceipt& prepared = judgement->prepared;
    const SceneDocument& preparedDocument = *prepared.preparedDocument;
    // Every change below is made only while the lock still stands: once its file is removed or
    // replaced, another process may lock a new one and commit, and what this recovery judged is
    // no longer what the package holds. The journal is then left to that process.
    const ProjectWriteGuard guard(lock, documents_, projectID);
    if (judgement->superseded) {
        guard.checkLock();
        support::log(support::LogLevel::warning, "repository",
                     "a prepared receipt of " + projectID +
                         " was written over a base another commit replaced; it is withdrawn");
        store.withdrawPending(prepared);
        return std::nullopt;
    }

    const auto removeUnreferencedMedia = [&](std::vector<const SceneDocument*> kept) {
        if (removeUnreferencedMedia_ && guard.lockStillHeld()) {
            try {
                removeUnreferencedMedia_(kept, package);
            } catch (...) {
                // Only room is at stake; the recovery itself goes on.
            }
        }
    };

    // The import's copy this recovery moved into place, should the receipt go before it lands.
    std::optional<PlacedMediaCopy> placed;
    if (prepared.mediaRecovery) {
        guard.checkLock();
        try {
            placed = mediaRecovery_->recoverPreparedMediaCopyIfNeeded(prepared, preparedDocument,
                                                                      package);
        } catch (const ProjectOperationFailure& failure) {
            // The import's copy no longer holds what it recorded: the staged copy changed or went,
            // or the copy already placed changed or went (which the copier reports as a clash at
            // its destination). Refusing the project would refuse it for good.
            const bool copyChanged =
                failure.code == ProjectOperationFailure::Code::resourceIntegrityFailed ||
                failure.code == ProjectOperationFailure::Code::destinationConflict;
            if (!copyChanged) {
                throw;
            }
            if (!judgement->documentWritten && !judgement->hasCommittedTwin) {
                // An import that never reached the document is given up: the project stays as
                // it was before the import, which may be made again, and no file is removed.
                guard.checkLock();
                // Withdrawn, which also keeps the import's own write of its document, should it be
                // paused before its rename, from landing now.
                store.withdrawPending(prepared);
                return std::nullopt;
            }
            // The document already names the copy: the import is finished without it, and the
            // project opens with that file listed as missing. Whatever stands at its place is
            // left as it is.
            support::log(support::LogLevel::warning, "repository",
                         "finishing an interrupted import of " + projectID + " whose copy " +
                             preparedDocumentCopyPath(prepared) +
                             " is missing or changed: " + failure.message);
        }
    }
    std::optional<std::int64_t> advancedFrom;
    // A copy placed above whose receipt is withdrawn before its document lands goes back.
    PlacedMediaCopies::settleNamingPlacedCopy(
        placed, prepared, store, documents_,
        [&] { return store.pendingFileIdentity() == *judgement->pendingFile; },
        [&] {
            // Nothing below refuses the project any more: copies that neither the document on
            // disk nor the one being installed names may go now, freeing room the write may need.
            guard.checkLock();
            removeUnreferencedMedia({&judgement->current, &preparedDocument});
            // A file missing or changed stays so, shown as missing, and does not refuse the
            // project.
            media_.unavailableMediaFiles(preparedDocument, package, true, stop);
            if (!judgement->documentWritten) {
                // Never over a document someone else committed since it was judged, nor after
                // the receipt was withdrawn by its writer: the receipt is asked after the document
                // is staged under its settling name, which a withdrawal takes away right after the
                // receipt, so this write lands before the withdrawer looks at the document or not
                // at all.
                writeSettlingDocument(documents_, store, preparedDocument, guard,
                                      judgement->currentFile, *judgement->pendingFile,
                                      beforeSettlingRename_);
                advancedFrom = judgement->current.revision;
            }
        });
    guard.checkLock();

    if (judgement->hasCommittedTwin) {
        // Recording the commit here is removing the prepared twin of the committed receipt.
        try {
            store.discardPending(prepared);
        } catch (...) {
            throw RepositoryFailures::receiptNeedsRecovery(prepared.result.revision);
        }
    } else {
        finishSceneMutationReceipt(prepared, store, prepared.result.revision);
    }
    removeUnreferencedMedia({&preparedDocument});
    return advancedFrom;
}

}  // namespace mirel::repository
