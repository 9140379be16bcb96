#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Moves a camera clip to a new start, keeping its length; the timeline never grows for it.
class MoveCameraAnimationClipUseCase {
public:
    explicit MoveCameraAnimationClipUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const MoveCameraAnimationClipRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
