#pragma once

#include <cstdint>
#include <stop_token>
#include <utility>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransacting.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// "The scene transaction response is invalid or too large." with "Inspect the project transaction
// journal.": an output that does not survive its JSON form, or a stored output that no longer reads
// as the use case's output type.
ProjectOperationFailure sceneMutationInvalidResponseFailure();

// Commits a typed intent through `transactor` and returns the typed output. `Intent` and `Output`
// are records with `toJSON()`, `static fromJSON(const JSONValue&)` and equality. `buildResult` is
// called as buildResult(committedDocument, transactionResult) and returns an Output; an output
// that does not read back equal from its JSON form fails before anything is written.
template <class Output, class Intent, class BuildResult>
Output transactSceneMutation(SceneMutationIntentTransacting& transactor,
                             const SceneMutationTransactionKey& key, std::int64_t expectedRevision,
                             SceneOperationAuthor author, const Intent& intent,
                             const SceneMutationOperationsBuilder& buildOperations,
                             BuildResult buildResult, std::stop_token stop) {
    SceneMutationIntentTransactionRequest request;
    request.key = key;
    request.expectedRevision = expectedRevision;
    request.author = author;
    request.intent = intent.toJSON();

    const SceneMutationResultBuilder buildStoredResult =
        [&buildResult](const SceneDocument& committed,
                       const SceneMutationTransactionResult& transaction) -> JSONValue {
        const Output built = buildResult(committed, transaction);
        JSONValue stored = built.toJSON();
        bool survives = false;
        try {
            survives = Output::fromJSON(stored) == built;
        } catch (const JSONDecodingFailure&) {
            survives = false;
        }
        if (!survives) {
            throw sceneMutationInvalidResponseFailure();
        }
        return stored;
    };

    const JSONValue output = transactor.transactSceneMutationIntent(
        request, buildOperations, buildStoredResult, std::move(stop));
    try {
        return Output::fromJSON(output);
    } catch (const JSONDecodingFailure&) {
        throw sceneMutationInvalidResponseFailure();
    }
}

}  // namespace mirel::scene
