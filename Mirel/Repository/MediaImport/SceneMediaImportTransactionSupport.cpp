#include "Mirel/Repository/MediaImport/SceneMediaImportTransactionSupport.h"

#include <algorithm>

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaImportRecovery.h"
#include "Mirel/Repository/MediaImport/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository::SceneMediaImportTransactionSupport {

namespace fs = std::filesystem;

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

void writePreparedReceipt(const SceneMutationTransactionReceiptStore& store,
                          const SceneMutationTransactionReceipt& receipt,
                          const std::function<void()>& beforeWrite,
                          const scene::ProjectOperationFailure& notSaved) {
    try {
        if (beforeWrite) {
            beforeWrite();
        }
        store.writePrepared(receipt);
    } catch (...) {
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
        throw notSaved;
    }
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

scene::SceneDocument commitPreparedImport(
    const SceneMutationTransactionReceiptStore& store,
    const SceneMutationTransactionReceipt& receipt, const scene::SceneDocument& previous,
    const ProjectDocumentStore& documents, const ProjectMediaFileCheck& media,
    const std::function<void()>& moveCopy,
    const std::function<void(SceneMediaImportTransactionStep)>& announce,
    const std::function<void(const scene::SceneDocument&, const scene::SceneDocument&,
                             const std::filesystem::path&)>& removeSuperseded) {
    const scene::SceneDocument& document = *receipt.preparedDocument;
    scene::SceneDocument committed = document;
    try {
        announce(SceneMediaImportTransactionStep::moveIntoAssets);
        moveCopy();
        media.validateBackgroundAssetFiles(document, store.packageURL(), true, {});
        announce(SceneMediaImportTransactionStep::documentWrite);
        documents.writeProjectDocumentAtomically(document, false);
        announce(SceneMediaImportTransactionStep::committedReceipt);
        SceneMutationRecovery::finishSceneMutationReceipt(receipt, store, receipt.result.revision);
    } catch (...) {
        committed = MediaImportRecovery(documents, media)
                        .resolveInterruptedMediaImport(receipt, previous, store);
    }
    if (removeSuperseded) {
        try {
            removeSuperseded(previous, committed, store.packageURL());
        } catch (...) {
        }
    }
    return committed;
}

void discardIgnoringErrors(const std::function<void()>& discard) noexcept {
    try {
        discard();
    } catch (...) {
    }
}

}  // namespace mirel::repository::SceneMediaImportTransactionSupport
