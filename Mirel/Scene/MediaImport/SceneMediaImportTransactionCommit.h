#pragma once

#include <optional>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"

namespace mirel::scene {

// What a media or audio import returns: the transaction result, the use case's output as read
// back from its receipt, the document now committed (on a replay, the one on disk) and whether a
// stored result answered the request.
struct SceneMediaImportTransactionCommit {
    SceneMutationTransactionResult transaction;
    JSONValue output;
    SceneDocument document;
    bool wasReplayed = false;
    // The document the import was built on when it was newer than the request expected (an
    // import that lands on a newer revision): the write from outside the import was made on top of.
    std::optional<SceneDocument> metDocument;

    friend bool operator==(const SceneMediaImportTransactionCommit&,
                           const SceneMediaImportTransactionCommit&) = default;
};

}  // namespace mirel::scene
