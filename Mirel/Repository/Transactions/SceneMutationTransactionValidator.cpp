/*
 * Judges a scene transaction before it runs and before an earlier answer is replayed, each check
 * stopping at the first rule broken. The header check runs the key check first, so a bad
 * identifier is reported ahead of a bad revision, while the operation list is judged separately.
 * The replay check compares the current document with a committed receipt and keeps no state
 * between calls.
 */
#include "Mirel/Repository/Transactions/SceneMutationTransactionValidator.h"

#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationContract.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"

namespace mirel::repository::SceneMutationTransactionValidator {

void validateSceneMutationKey(const scene::SceneMutationTransactionKey& key) {
    scene::ProjectRequestValidator::validateProjectID(key.projectID);
    scene::ProjectRequestValidator::validateRequestID(key.requestID);
    // A wrong major version and a malformed use case share one failure, reached only once both
    // identifiers have passed.
    if (key.contractMajor != scene::SceneMutationContract::kContractMajor ||
        !scene::SceneMutationContract::isValidContractIdentifier(key.useCase)) {
        throw SceneMutationTransactionFailures::invalidContractIdentity();
    }
}

void validateSceneMutationTransactionHeader(const scene::SceneMutationTransactionKey& key,
                                            std::int64_t expectedRevision) {
    validateSceneMutationKey(key);
    if (expectedRevision < 0) {
        throw RepositoryFailures::invalidExpectedRevision();
    }
}

void validateSceneMutationOperations(const std::vector<scene::SceneOperationPayload>& operations) {
    if (operations.empty()) {
        throw SceneMutationTransactionFailures::noOperations();
    }
    if (operations.size() > kMaximumOperationCount) {
        throw SceneMutationTransactionFailures::tooManyOperations();
    }
}

void validateReplayDocument(const scene::SceneDocument& document,
                            const SceneMutationTransactionReceipt& receipt) {
    // With a receipt of revision 7, a document at 6 fails here, one at 9 passes both checks, and
    // one at 7 must still match below.
    if (document.projectID != receipt.key.projectID ||
        document.revision < receipt.result.revision) {
        throw RepositoryFailures::journalInconsistent();
    }
    // The fingerprint is compared only at an equal revision, because a later change may rightly
    // alter the content.
    if (document.revision == receipt.result.revision &&
        ProjectDocumentStore::documentFingerprint(document) !=
            receipt.committedDocumentFingerprint) {
        throw RepositoryFailures::journalInconsistent();
    }
}

}  // namespace mirel::repository::SceneMutationTransactionValidator
