/*
 * Helpers for the journal side of an import: they check the source path, choose the time, write
 * the prepared receipt and decide whether a staged copy may go. After a failed write the journal
 * is read again, because the error alone does not tell whether the receipt landed.
 */
#include "Mirel/Repository/SceneMediaImportTransactionSupport.h"

#include <algorithm>

#include "Mirel/Repository/MediaFileAccess.h"
#include "Mirel/Repository/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository::SceneMediaImportTransactionSupport {

namespace fs = std::filesystem;

// Tests the path text only, not whether the file exists: 4096 bytes pass, 4097 do not.
bool isAcceptableSourceURL(const fs::path& source) {
    const std::string& text = source.native();
    return !text.empty() && source.is_absolute() && text.size() <= kMaximumSourcePathBytes;
}

std::chrono::system_clock::time_point importTime(std::chrono::system_clock::time_point now,
                                                 const scene::SceneDocument& document) {
    using std::chrono::floor;
    using std::chrono::seconds;
    // Keeps the time from falling behind the document when the clock was set back: with now at
    // 10:00:05.9 and an update at 10:00:07.2, the result is 10:00:07.
    return std::max(
        std::chrono::system_clock::time_point(floor<seconds>(now)),
        std::chrono::system_clock::time_point(floor<seconds>(document.metadata.updatedAt)));
}

void writePreparedReceipt(const SceneMutationTransactionReceiptStore& store,
                          const SceneMutationTransactionReceipt& receipt,
                          const std::function<void()>& beforeWrite,
                          const scene::ProjectOperationFailure& notSaved) {
    try {
        // An exception from this hook is handled like a failed write.
        if (beforeWrite) {
            beforeWrite();
        }
        store.writePrepared(receipt);
    } catch (...) {
        bool leftBehind = false;
        try {
            const auto pending = store.loadPending();
            // Both key and fingerprint must match, so another request's pending receipt is never
            // discarded here.
            if (pending && pending->key == receipt.key &&
                pending->requestFingerprint == receipt.requestFingerprint) {
                // Set before the discard, so that a throw from it leaves the flag true and leads
                // to the recovery failure.
                leftBehind = true;
                store.discardPending(receipt);
                leftBehind = false;
            }
        } catch (...) {
        }
        if (leftBehind) {
            throw SceneMutationTransactionFailures::receiptNeedsRecovery(std::nullopt);
        }
        throw notSaved;
    }
}

bool pendingReceiptNamesStaging(const SceneMutationTransactionReceiptStore& store,
                                const fs::path& staging) {
    try {
        const auto pending = store.loadPending();
        // Without a receipt or media recovery data, nothing pending refers to the staged file.
        if (!pending || !pending->mediaRecovery) {
            return false;
        }
        const auto descriptor =
            SceneMutationMediaRecoveryDescriptor::fromJSON(*pending->mediaRecovery);
        // The descriptor stores a path relative to the package, so `staging` is brought to that
        // form before comparing.
        return descriptor.stagingRelativePath ==
               ProjectBackgroundMediaFileCopier::relativePath(
                   MediaFileAccess::standardized(staging), store.packageURL());
    } catch (...) {
        // A descriptor that cannot be parsed also ends here and keeps the file.
        return true;
    }
}

void discardIgnoringErrors(const std::function<void()>& discard) noexcept {
    try {
        discard();
    } catch (...) {
    }
}

}  // namespace mirel::repository::SceneMediaImportTransactionSupport
