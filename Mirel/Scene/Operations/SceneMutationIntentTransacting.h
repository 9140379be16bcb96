#pragma once

#include <stop_token>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionBuilders.h"

namespace mirel::scene {

struct SceneMutationIntentTransactionRequest;

// The port every scene use case commits through: the project repository, or an open workspace's
// mutation coordinator in front of it. Commits are idempotent and serialised per project: a
// repeated request replays its stored output without calling either builder, a reused key with
// other input fails "request_id_reused", a document at another revision fails "revision_conflict",
// and the document and its receipt are written before the output is returned.
class SceneMutationIntentTransacting {
public:
    virtual ~SceneMutationIntentTransacting() = default;

    // Blocking; call off the main thread. Returns the output as read back from its stored form.
    // Throws ProjectOperationFailure only (the cancelled failure when `stop` is noticed).
    virtual JSONValue transactSceneMutationIntent(
        const SceneMutationIntentTransactionRequest& request,
        const SceneMutationOperationsBuilder& buildOperations,
        const SceneMutationResultBuilder& buildResult, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
