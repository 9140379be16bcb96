#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommit.h"

namespace mirel::scene {
struct SceneMutationIntentTransactionRequest;

struct SceneBackgroundMediaImportCommand;

// The use case's output in its JSON form, built from the import inside the transaction.
using SceneBackgroundMediaImportResultBuilder =
    std::function<JSONValue(const SceneBackgroundMediaImportCommit&)>;

// Copies a user's image or video into a project and commits the one operation that uses it, as
// one receipted, idempotent transaction. Failures are ProjectOperationFailure values.
class SceneBackgroundMediaImporting {
public:
    virtual ~SceneBackgroundMediaImporting() = default;

    virtual SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const SceneBackgroundMediaImportCommand& command,
        const SceneMutationIntentTransactionRequest& request,
        const SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop) = 0;

    // The stored commit of an earlier import of this request; nothing when there is none and the
    // project is still at the request's expected revision.
    virtual std::optional<SceneBackgroundMediaImportTransactionCommit>
    replaySceneBackgroundMediaImport(const SceneMutationIntentTransactionRequest& request,
                                     std::stop_token stop) = 0;
};

}  // namespace mirel::scene
