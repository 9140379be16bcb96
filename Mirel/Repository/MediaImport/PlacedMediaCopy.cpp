/*
 * Takes back the placing of a media copy when the import that placed it has been withdrawn.
 * justMoved() records the file's status right after the move, settleNamingPlacedCopy() runs the
 * steps that follow, and when these fail it checks the receipts and the document before
 * returnToStaging() renames the file back. The recorded status ties the steps together: a file
 * that no longer matches it is left alone.
 */
#include "Mirel/Repository/MediaImport/PlacedMediaCopy.h"

#include <utility>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/MediaImport/KnownMediaCopies.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/Log.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

// The status-change time is compared too, so even a change of mode or a new hard link, which
// leaves size and modification time alone, makes the file count as another one.
bool placedMediaCopyIsStill(const struct stat& placed, const struct stat& now) {
    return placed.st_dev == now.st_dev && placed.st_ino == now.st_ino &&
           placed.st_size == now.st_size && placed.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           placed.st_mtim.tv_nsec == now.st_mtim.tv_nsec &&
           placed.st_ctim.tv_sec == now.st_ctim.tv_sec &&
           placed.st_ctim.tv_nsec == now.st_ctim.tv_nsec && S_ISREG(now.st_mode);
}

// Whether the import of `receipt` was withdrawn or given up: its receipt is gone from where it
// was judged, it is not committed, and the document on disk provably lacks it. Any doubt answers
// no.
bool placedCopyImportWithdrawn(const SceneMutationTransactionReceipt& receipt,
                               const SceneMutationTransactionReceiptStore& store,
                               const ProjectDocumentStore& documents,
                               const std::function<bool()>& receiptStillJudged) {
    try {
        // All three checks must point to a withdrawal, and the document is loaded only after both
        // receipt checks have passed.
        if (receiptStillJudged()) {
            return false;
        }
        const auto committed = store.loadCommitted(receipt.key);
        // A committed receipt under the same key but with another fingerprint belongs to a
        // different request and does not keep the copy in place.
        if (committed && committed->requestFingerprint == receipt.requestFingerprint) {
            return false;
        }
        const LoadedProjectDocument loaded =
            documents.loadProjectForMutationWithFingerprint(receipt.key.projectID, {});
        // A newer document than the import may hold it, landed by a recovery that could not
        // record it, and name the copy.
        return SceneMutationRecovery::changeProvablyAbsent(store, receipt, loaded.document);
    } catch (...) {
        return false;
    }
}

}  // namespace

std::optional<PlacedMediaCopy> PlacedMediaCopy::justMoved(std::string projectRelativePath,
                                                          fs::path staging, fs::path destination) {
    PlacedMediaCopy copy;
    // lstat describes the entry itself, so a link at the destination would be recorded as a link
    // and later fail the regular-file test. It runs before the paths are moved into the copy.
    if (::lstat(destination.c_str(), &copy.placed) != 0) {
        return std::nullopt;
    }
    copy.projectRelativePath = std::move(projectRelativePath);
    copy.stagingURL = std::move(staging);
    copy.destinationURL = std::move(destination);
    return copy;
}

namespace PlacedMediaCopies {

bool returnToStaging(const PlacedMediaCopy& copy) noexcept {
    try {
        struct stat now {};
        if (::lstat(copy.destinationURL.c_str(), &now) != 0 ||
            !placedMediaCopyIsStill(copy.placed, now)) {
            return false;
        }
        // The journal entry is forgotten only after this rename has succeeded; if it throws, the
        // copy stays where it is and is still listed.
        support::renameNoReplace(copy.destinationURL, copy.stagingURL);
        struct stat staged {};
        if (::lstat(copy.stagingURL.c_str(), &staged) == 0) {
            // Still the bytes this process may know: the rename only changed its status time.
            KnownMediaCopies::moved(now, staged);
        }
        // Folders: "<package>/Assets/<kind>/<file>".
        ProjectMediaCopyJournal(copy.destinationURL.parent_path().parent_path().parent_path())
            .forget(copy.projectRelativePath);
        support::log(support::LogLevel::info, "media import",
                     "the copy " + copy.projectRelativePath +
                         " of a withdrawn import went back to its staging name");
        return true;
    } catch (...) {
        return false;
    }
}

void settleNamingPlacedCopy(const std::optional<PlacedMediaCopy>& placed,
                            const SceneMutationTransactionReceipt& receipt,
                            const SceneMutationTransactionReceiptStore& store,
                            const ProjectDocumentStore& documents,
                            const std::function<bool()>& receiptStillJudged,
                            const std::function<void()>& settle) {
    try {
        settle();
    } catch (...) {
        // The result of returnToStaging() is not needed, and as it is noexcept it cannot replace
        // the failure being handled, which is rethrown below.
        if (placed && placedCopyImportWithdrawn(receipt, store, documents, receiptStillJudged)) {
            returnToStaging(*placed);
        }
        throw;
    }
}

}  // namespace PlacedMediaCopies

}  // namespace mirel::repository
