#pragma once

#include <stop_token>

#include "Mirel/Scene/Operations/SceneMutationTransactionBuilders.h"

namespace mirel::scene {

struct SceneMutationIntentTransactionRequest;
struct SceneMutationIntentCommit;

// The lower commit port the workspace's mutation coordinator uses: the same commit as
// SceneMutationIntentTransacting, returning also the committed document, the applied operations
// and whether the result was replayed.
class SceneMutationIntentCommitTransacting {
public:
    virtual ~SceneMutationIntentCommitTransacting() = default;

    // Blocking; throws ProjectOperationFailure only.
    virtual SceneMutationIntentCommit commitSceneMutationIntent(
        const SceneMutationIntentTransactionRequest& request,
        const SceneMutationOperationsBuilder& buildOperations,
        const SceneMutationResultBuilder& buildResult, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
