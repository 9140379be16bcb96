#pragma once

#include <stop_token>

#include "Mirel/Scene/Audio/SceneAudioChangeRecords.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class ProjectOperationFailure;

// Sets the background track's volume and mute ("mirel.scene.audio.update"), as one receipted
// transaction that touches no media file.
class UpdateSceneAudioUseCase {
public:
    explicit UpdateSceneAudioUseCase(SceneMutationIntentTransacting& transactor);
    // Throws ProjectOperationFailure.
    UpdateSceneAudioResult execute(const UpdateSceneAudioRequest& request,
                                   std::stop_token stop = {}) const;
    // "invalid_audio", "The background audio settings are invalid.", not retryable.
    static ProjectOperationFailure invalidSettingsFailure();

private:
    SceneMutationIntentTransacting& transactor_;
};

// Takes the background track out of the project ("mirel.scene.audio.remove"); its unreferenced
// asset records go with it. A project without a track is left as it was.
class RemoveSceneAudioUseCase {
public:
    explicit RemoveSceneAudioUseCase(SceneMutationIntentTransacting& transactor);
    // Throws ProjectOperationFailure.
    RemoveSceneAudioResult execute(const RemoveSceneAudioRequest& request,
                                   std::stop_token stop = {}) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
