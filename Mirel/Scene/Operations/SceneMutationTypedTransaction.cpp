/*
 * Builds the failure that transactSceneMutation throws both for a built output that does not read
 * back equal and for a returned output that does not decode.
 */
#include "Mirel/Scene/Operations/SceneMutationTypedTransaction.h"

namespace mirel::scene {

ProjectOperationFailure sceneMutationInvalidResponseFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   "The scene transaction response is invalid or too large.",
                                   /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                                   "Inspect the project transaction journal.");
}

}  // namespace mirel::scene
