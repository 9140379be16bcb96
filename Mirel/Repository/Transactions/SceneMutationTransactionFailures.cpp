/*
 * Builds the failure values that scene transactions raise, without throwing, logging or touching
 * the disk. The caller throws the returned value, or stores it while it settles what the disk
 * holds. A revision is filled in only where the caller passes one.
 */
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"

#include <string>

#include "Mirel/Repository/Library/RepositoryFailures.h"

namespace mirel::repository::SceneMutationTransactionFailures {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

ProjectOperationFailure invalidContractIdentity() {
    return ProjectOperationFailure(Code::invalidOperation,
                                   "The scene mutation contract identity is invalid.", false, true,
                                   std::nullopt, "Use the current typed scene mutation contract.");
}

// Also raised while an earlier use of the key is only noted as unsettled, unless that change is
// provably absent, which frees the key.
ProjectOperationFailure requestKeyReused() {
    return ProjectOperationFailure(Code::requestIDReused,
                                   "This request key was already used with different input.", false,
                                   true, std::nullopt, "Create a new request identifier.");
}

// Carries the revision the caller last read: a request expecting 7 that meets revision 9 reports
// 9. After a lost lock it may equal the expected one.
ProjectOperationFailure revisionConflict(std::int64_t currentRevision) {
    return ProjectOperationFailure(
        Code::revisionConflict, "The project changed before the scene transaction committed.", true,
        true, currentRevision, "Inspect the current Revision and retry.");
}

ProjectOperationFailure noOperations() {
    return ProjectOperationFailure(Code::invalidOperation,
                                   "At least one scene operation is required.", true, true,
                                   std::nullopt, "Provide a bounded scene operation list.");
}

ProjectOperationFailure tooManyOperations() {
    return ProjectOperationFailure(
        Code::operationLimitExceeded, "The scene transaction contains too many operations.", true,
        true, std::nullopt, "Split the change into Revision-aware transactions.");
}

// Raised before the revision is incremented, which would overflow; a request that changes nothing
// still succeeds at that revision.
ProjectOperationFailure revisionExhausted() {
    return ProjectOperationFailure(Code::projectUnreadable,
                                   "The project revision can no longer advance.", false, true,
                                   std::nullopt, "Create a copy of the project.");
}

// Callers rule out a write refusal and a full disk first, since those have their own failures.
ProjectOperationFailure receiptNotSaved(std::int64_t expectedRevision) {
    return ProjectOperationFailure(
        Code::persistenceFailed,
        "The project was not changed because its transaction receipt could not be saved.", false,
        true, expectedRevision, "Retry with the same request identifier.");
}

ProjectOperationFailure receiptNeedsRecovery(std::optional<std::int64_t> currentRevision) {
    ProjectOperationFailure failure = RepositoryFailures::receiptNeedsRecovery(0);
    // Replaces the placeholder 0 passed above, so an unknown revision is reported as absent, not
    // as revision 0.
    failure.currentRevision = currentRevision;
    return failure;
}

}  // namespace mirel::repository::SceneMutationTransactionFailures
