#pragma once

#include <cstdint>
#include <optional>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The failures that scene transactions raise themselves, each with its code, sentences and flags
// in one place. The journal's own failures are in RepositoryFailures.
namespace SceneMutationTransactionFailures {

// The contract identifier or major version breaks the contract rules.
scene::ProjectOperationFailure invalidContractIdentity();
// The request key was committed before with another request fingerprint.
scene::ProjectOperationFailure requestKeyReused();
// The stored revision is not the one the request expected.
scene::ProjectOperationFailure revisionConflict(std::int64_t currentRevision);
scene::ProjectOperationFailure noOperations();
scene::ProjectOperationFailure tooManyOperations();
// A change of a document whose revision is already the largest 64-bit integer.
scene::ProjectOperationFailure revisionExhausted();
// The prepared (or unchanged committed) receipt could not be stored; nothing was written.
scene::ProjectOperationFailure receiptNotSaved(std::int64_t expectedRevision);
// The document write failed and what is on disk could not be settled.
scene::ProjectOperationFailure receiptNeedsRecovery(std::optional<std::int64_t> currentRevision);

}  // namespace SceneMutationTransactionFailures

}  // namespace mirel::repository
