/*
 * Declares the use case that takes a removal request, commits it through a transactor and answers
 * with the committed change.
 */
#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Removes a camera clip of a camera.
class RemoveCameraAnimationClipUseCase {
public:
    explicit RemoveCameraAnimationClipUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const RemoveCameraAnimationClipRequest& request,
                                          std::stop_token stop) const;

private:
    // Borrowed, not owned: the transactor must outlive this use case and any copy of it.
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
