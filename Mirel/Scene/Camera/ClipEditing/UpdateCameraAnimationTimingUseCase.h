#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Changes a camera clip's easing preset, length (from its start) and jump cut against the clip
// as stored at commit time; a clip lengthened past the timeline's end grows the timeline in the
// same transaction. The jump cut is applied after the preset.
class UpdateCameraAnimationTimingUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.camera_animation.update_timing";

    explicit UpdateCameraAnimationTimingUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const UpdateCameraAnimationTimingRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
