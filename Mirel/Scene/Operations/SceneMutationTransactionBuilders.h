#pragma once

#include <functional>
#include <vector>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneOperationPayload;
struct SceneMutationTransactionResult;

// The two functions a scene use case hands to a transaction implementation. Each is called at most
// once per transaction, possibly on another thread, and never when a stored result is replayed.
// Either may throw; the transaction then fails with that failure (mapped to a
// ProjectOperationFailure by the implementation).

// The operations to apply to the current document, 1 to 64 of them, in order.
using SceneMutationOperationsBuilder =
    std::function<std::vector<SceneOperationPayload>(const SceneDocument& current)>;

// The use case's output in its JSON form, from the committed document and the outcome.
using SceneMutationResultBuilder = std::function<JSONValue(
    const SceneDocument& committed, const SceneMutationTransactionResult& transaction)>;

}  // namespace mirel::scene
