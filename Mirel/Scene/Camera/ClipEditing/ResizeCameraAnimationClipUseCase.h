#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Gives a camera clip new start and end times inside the timeline.
class ResizeCameraAnimationClipUseCase {
public:
    explicit ResizeCameraAnimationClipUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const ResizeCameraAnimationClipRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
