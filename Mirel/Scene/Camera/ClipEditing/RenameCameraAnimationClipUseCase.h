#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Gives a camera clip the name the user typed, trimmed and held to the user name rule.
class RenameCameraAnimationClipUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.camera_animation.rename";

    explicit RenameCameraAnimationClipUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const RenameCameraAnimationClipRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
