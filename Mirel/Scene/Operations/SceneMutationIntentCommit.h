#pragma once

#include <optional>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"

namespace mirel::scene {

struct SceneOperationPayload;

// What the lower commit interface returns: besides the use case's output, the committed document,
// the operations applied and whether a stored result was replayed. In-memory only. Code that
// copies, compares or destroys one must include the payload's header.
struct SceneMutationIntentCommit {
    SceneMutationTransactionResult transaction;
    // The result builder's output as read back from the receipt.
    JSONValue output;
    // The committed document; on a replay, the document now on disk.
    SceneDocument document;
    // The operations this call applied; empty on a replay.
    std::vector<SceneOperationPayload> operations;
    bool wasReplayed = false;
    // The document the transaction loaded when it was newer than the request expected (a request
    // that lands on a newer revision): the write from outside the change was made on top of.
    std::optional<SceneDocument> metDocument;

    friend bool operator==(const SceneMutationIntentCommit&,
                           const SceneMutationIntentCommit&) = default;
};

}  // namespace mirel::scene
