#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledResult.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Switches focus blur on or off in the active camera and in every state of every camera clip, in
// one transaction.
class SetCameraFocusBlurEnabledUseCase {
public:
    explicit SetCameraFocusBlurEnabledUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    SetCameraFocusBlurEnabledResult execute(const SetCameraFocusBlurEnabledRequest& request,
                                            std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
