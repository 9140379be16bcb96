#pragma once

#include <functional>
#include <optional>
#include <stop_token>

#include "Mirel/Scene/MediaImport/SceneAudioImportCommit.h"

namespace mirel::scene {
struct SceneMutationIntentTransactionRequest;

struct SceneAudioImportCommand;

using SceneAudioImportResultBuilder = std::function<JSONValue(const SceneAudioImportCommit&)>;

// Copies an audio file into a project and installs it as the background audio track, as one
// receipted, idempotent transaction. Failures are ProjectOperationFailure values.
class SceneAudioImporting {
public:
    virtual ~SceneAudioImporting() = default;

    virtual SceneAudioImportTransactionCommit importSceneAudio(
        const SceneAudioImportCommand& command,
        const SceneMutationIntentTransactionRequest& request,
        const SceneAudioImportResultBuilder& buildResult, std::stop_token stop) = 0;

    // The stored commit of an earlier import of this request; nothing when there is none and the
    // project is still at the request's expected revision.
    virtual std::optional<SceneAudioImportTransactionCommit> replaySceneAudioImport(
        const SceneMutationIntentTransactionRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
