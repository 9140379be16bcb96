/*
 * Finishes a media import from its prepared receipt: it checks the receipt's media descriptor
 * against the prepared document, puts the staged file in place and then settles the document and
 * the receipt. Every path that moves a file goes through recoverMediaCopy, which calls
 * checkedDescriptor first, so a receipt that disagrees with its document fails before the disk is
 * touched. resolveInterruptedMediaImport compares the fingerprint of the document on disk with the
 * two in the receipt to decide how much is left to do. The order there is file, document, receipt,
 * with the lock checked again between steps, so a stop in between leaves a state that the next run
 * can recognise.
 */
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/PreparedProjectAudioCopy.h"
#include "Mirel/Repository/MediaImport/ProjectAudioFileCopier.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryValidator.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository {

namespace fs = std::filesystem;
using scene::SceneDocument;

namespace {

// A receipt with a media descriptor whose use case is not listed here is handled as a background
// import, so a new audio use case has to be added or its receipt fails the directory check.
constexpr std::string_view kAudioUseCases[] = {
    "mirel.scene.audio.import",
    "mirel.scene.audio.install_bundled",
    "mirel.scene.audio.install_user_library",
};

// Compares the whole use case, not a prefix. checkedDescriptor and recoverMediaCopy both branch on
// it, so validation and file handling agree on the kind of media.
bool isAudioImport(const std::string& useCase) {
    return std::find(std::begin(kAudioUseCases), std::end(kAudioUseCases), useCase) !=
           std::end(kAudioUseCases);
}

// A text shorter than the prefix is simply unequal: substr clamps the length and, starting at 0,
// does not throw even for an empty text.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The one record of `records` that this import created at its committed revision.
template <typename Record>
const Record& importedRecord(const std::vector<Record>& records,
                             const SceneMutationTransactionReceipt& receipt) {
    // Points into `records`, as does the reference returned below, so the caller must keep the
    // vector in a named variable for as long as it uses the record.
    const Record* found = nullptr;
    for (const Record& record : records) {
        // Both parts must match: a record with the right request but another revision does not
        // count as made by this import.
        if (record.operationID == receipt.key.requestID &&
            record.revision == receipt.result.revision) {
            // Two matches are refused rather than resolved by taking the first, since the receipt
            // could then not tell which file it stands for.
            if (found != nullptr) {
                throw RepositoryFailures::journalInconsistent();
            }
            found = &record;
        }
    }
    if (found == nullptr) {
        throw RepositoryFailures::journalInconsistent();
    }
    return *found;
}

// Compares path, size, digest and content type, so a record that names the right path but carries
// another digest is still a mismatch.
template <typename Record>
bool describes(const Record& record, const SceneMutationMediaRecoveryDescriptor& descriptor) {
    return record.relativePath == descriptor.finalRelativePath &&
           record.byteCount == descriptor.byteCount && record.sha256 == descriptor.sha256 &&
           record.contentTypeIdentifier == descriptor.contentTypeIdentifier;
}

}  // namespace

MediaImportRecovery::MediaImportRecovery(const ProjectDocumentStore& documents,
                                         const ProjectMediaFileCheck& media)
    : documents_(documents), media_(media) {}

std::optional<PlacedMediaCopy> MediaImportRecovery::recoverPreparedMediaCopyIfNeeded(
    const SceneMutationTransactionReceipt& receipt, const SceneDocument& preparedDocument,
    const fs::path& package) {
    return recoverMediaCopy(receipt, preparedDocument, package);
}

void MediaImportRecovery::checkPreparedMediaCopy(const SceneMutationTransactionReceipt& receipt,
                                                 const SceneDocument& preparedDocument) const {
    // The descriptor is dropped; the call matters for what it throws. No file is touched, so this
    // can run without the package path.
    checkedDescriptor(receipt, preparedDocument);
}

std::optional<SceneMutationMediaRecoveryDescriptor> MediaImportRecovery::checkedDescriptor(
    const SceneMutationTransactionReceipt& receipt, const SceneDocument& document) {
    // A receipt without a descriptor has no file to place, which is a normal result and not an
    // error.
    if (!receipt.mediaRecovery) {
        return std::nullopt;
    }
    SceneMutationMediaRecoveryDescriptor descriptor;
    try {
        descriptor = SceneMutationMediaRecoveryDescriptor::fromJSON(*receipt.mediaRecovery);
    } catch (...) {
        // Whatever the parser throws becomes the validator's own failure, so callers see one kind
        // of error for a malformed descriptor and for one the validator refuses.
        throw SceneMutationMediaRecoveryValidator::failure();
    }
    descriptor = SceneMutationMediaRecoveryValidator::validated(descriptor);
    if (isAudioImport(receipt.key.useCase)) {
        // Ties the kind of import to its directory: an audio receipt whose final path lies in the
        // backgrounds directory is refused even if the descriptor is valid by itself.
        if (!startsWith(descriptor.finalRelativePath,
                        SceneMutationMediaRecoveryValidator::kAudioDirectoryPath)) {
            throw RepositoryFailures::journalInconsistent();
        }
        const auto records = scene::SceneAudioAssetProjection::validatedRecords(document);
        const auto track = scene::SceneAudioProjection::track(document);
        const scene::SceneAudioAssetRecord& record = importedRecord(records, receipt);
        // A matching record is not enough for audio. The scene's track must also use it: if the
        // import made record A but the track names asset B, or there is no track, the journal is
        // refused.
        if (!describes(record, descriptor) || !track || track->assetID != record.id) {
            throw RepositoryFailures::journalInconsistent();
        }
    } else {
        if (!startsWith(descriptor.finalRelativePath,
                        SceneMutationMediaRecoveryValidator::kBackgroundsDirectoryPath)) {
            throw RepositoryFailures::journalInconsistent();
        }
        const auto records = scene::SceneBackgroundAssetProjection::validatedRecords(document);
        if (!describes(importedRecord(records, receipt), descriptor)) {
            throw RepositoryFailures::journalInconsistent();
        }
    }
    return descriptor;
}

std::optional<PlacedMediaCopy> MediaImportRecovery::recoverMediaCopy(
    const SceneMutationTransactionReceipt& receipt, const SceneDocument& preparedDocument,
    const fs::path& package) const {
    // Checked again on each call, even after checkPreparedMediaCopy, because the moves below rely
    // on the descriptor's paths and digest.
    const auto descriptor = checkedDescriptor(receipt, preparedDocument);
    if (!descriptor) {
        return std::nullopt;
    }
    if (isAudioImport(receipt.key.useCase)) {
        return recoverPreparedAudioCopy(*descriptor, receipt, preparedDocument, package);
    }
    return recoverPreparedBackgroundCopy(*descriptor, package);
}

std::optional<PlacedMediaCopy> MediaImportRecovery::recoverPreparedBackgroundCopy(
    const SceneMutationMediaRecoveryDescriptor& descriptor, const fs::path& package) const {
    // Unlike the audio path, this one needs nothing from the document: the copier builds the whole
    // prepared copy from the descriptor and the package.
    const ProjectBackgroundMediaFileCopier copier;
    const PreparedProjectBackgroundMediaCopy copy = copier.preparedCopy(descriptor, package);
    std::optional<PlacedMediaCopy> placed;
    // Only a true result means that this call moved the file. Otherwise `placed` stays empty, so
    // the caller has no move of its own to undo.
    if (copier.commitOrRecover(copy)) {
        placed = PlacedMediaCopy::justMoved(copy.projectRelativePath, copy.stagingURL,
                                            copy.destinationURL);
    }
    try {
        copier.discard(copy);
    } catch (...) {
        // The copy is in place; a staging file left behind is removed by the orphan clean-up.
    }
    return placed;
}

std::optional<PlacedMediaCopy> MediaImportRecovery::recoverPreparedAudioCopy(
    const SceneMutationMediaRecoveryDescriptor& descriptor,
    const SceneMutationTransactionReceipt& receipt, const SceneDocument& document,
    const fs::path& package) const {
    // The record is looked up again because the duration set below comes from it; the other values
    // of the copy come from the descriptor or the package path.
    const auto records = scene::SceneAudioAssetProjection::validatedRecords(document);
    const scene::SceneAudioAssetRecord& record = importedRecord(records, receipt);
    const fs::path root = MediaFileAccess::standardized(package);
    const fs::path staging = MediaFileAccess::standardized(root / descriptor.stagingRelativePath);
    const fs::path destination = MediaFileAccess::standardized(root / descriptor.finalRelativePath);
    // Both ends are checked after they are joined to the package and standardized, and the copy
    // below uses these same paths, so no file outside the package is moved or overwritten.
    if (!ProjectLibraryLayout::isDescendant(staging, root) ||
        !ProjectLibraryLayout::isDescendant(destination, root)) {
        throw ProjectAudioFileCopier::audioChangedFailure();
    }

    PreparedProjectAudioCopy copy;
    copy.projectRelativePath = descriptor.finalRelativePath;
    copy.byteCount = descriptor.byteCount;
    copy.durationSeconds = record.durationSeconds;
    copy.sha256 = descriptor.sha256;
    copy.contentTypeIdentifier = descriptor.contentTypeIdentifier;
    copy.stagingURL = staging;
    copy.destinationURL = destination;
    const ProjectAudioFileCopier copier;
    std::optional<PlacedMediaCopy> placed;
    if (copier.commitOrRecover(copy)) {
        placed = PlacedMediaCopy::justMoved(copy.projectRelativePath, copy.stagingURL,
                                            copy.destinationURL);
    }
    copier.discard(copy);
    return placed;
}

SceneDocument MediaImportRecovery::resolveInterruptedMediaImport(
    const SceneMutationTransactionReceipt& receipt, const SceneDocument& previous,
    const SceneMutationTransactionReceiptStore& store, const ProjectWriteGuard& guard) const {
    const fs::path& package = store.packageURL();
    // Rolling forward is not cancellable: the receipt is prepared and the import must end.
    LoadedProjectDocument loaded =
        documents_.loadProjectForMutationWithFingerprint(receipt.key.projectID, {});
    // The fingerprint is taken from the document just loaded, and `loaded.fileStamp` goes with it
    // into the settling write, so the decision and the write refer to the same state of the file.
    const SceneDocument& current = loaded.document;
    const std::string fingerprint = ProjectDocumentStore::documentFingerprint(current);
    if (!receipt.preparedDocument) {
        throw RepositoryFailures::journalInconsistent();
    }
    const SceneDocument& prepared = *receipt.preparedDocument;
    // Used when the document is already committed. The lock is checked before the file is moved,
    // since another writer may own the package once it is lost.
    auto completeMedia = [&] {
        guard.checkLock();
        recoverMediaCopy(receipt, prepared, package);
        // The import's own copy was checked as it was completed; another file already missing or
        // changed does not refuse the import.
        media_.unavailableMediaFiles(prepared, package, true, {});
    };

    // The document was written but the receipt was not finished. The file is completed first,
    // because a committed receipt would no longer lead a later run to place it.
    if (fingerprint == receipt.committedDocumentFingerprint) {
        completeMedia();
        guard.checkLock();
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, receipt.result.revision);
        return current;
    }
    // The fingerprint alone does not decide this case: the document must also equal the one the
    // import started from, as it is about to be replaced.
    if (fingerprint == receipt.previousDocumentFingerprint && current == previous) {
        // Taken before the file is moved, so that the check handed to the settling step can notice
        // a receipt that was replaced or withdrawn in the meantime.
        const auto pendingFile = SceneMutationRecovery::pendingFileOf(store, receipt);
        guard.checkLock();
        const std::optional<PlacedMediaCopy> placed = recoverMediaCopy(receipt, prepared, package);
        // Never over a document someone else committed since it was judged here, nor once the
        // receipt was withdrawn or given up (the copy placed now then goes back).
        PlacedMediaCopies::settleNamingPlacedCopy(
            placed, receipt, store, documents_,
            [&] { return store.pendingFileIdentity() == pendingFile; },
            [&] {
                media_.unavailableMediaFiles(prepared, package, true, {});
                SceneMutationRecovery::writeSettlingDocument(documents_, store, prepared, guard,
                                                             loaded.fileStamp, pendingFile);
            });
        // The write may have taken a while, so the lock is confirmed once more before the receipt
        // is changed.
        guard.checkLock();
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, receipt.result.revision);
        return prepared;
    }
    // A document neither before nor after the import is another writer's once the lock is lost:
    // what it did is for the caller to find out under the lock taken again.
    guard.checkLock();
    throw RepositoryFailures::journalInconsistent();
}

}  // namespace mirel::repository
