#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionResult.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::repository {

// What one scene transaction yields before its stored output is decoded for the caller.
struct PersistedSceneMutationCommit {
    scene::SceneMutationTransactionResult result;
    // The committed document, the unchanged loaded one, or on a replay the project's current one.
    scene::SceneDocument document;
    // The JSON bytes of the use case's output, exactly as the receipt stores them.
    std::string responsePayload;
    // The operations applied; empty on a replay.
    std::vector<scene::SceneOperationPayload> operations;
    // True only when the result came from a stored committed receipt.
    bool wasReplayed = false;
    // The loaded document, when it was newer than the request expected (see
    // SceneMutationIntentCommit::metDocument).
    std::optional<scene::SceneDocument> metDocument;

    friend bool operator==(const PersistedSceneMutationCommit&,
                           const PersistedSceneMutationCommit&) = default;
};

}  // namespace mirel::repository
