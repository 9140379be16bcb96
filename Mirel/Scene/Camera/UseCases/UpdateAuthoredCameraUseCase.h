#pragma once

#include <stop_token>

#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraRequest.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Replaces the settings of the active camera with their validated form in one transaction.
class UpdateAuthoredCameraUseCase {
public:
    explicit UpdateAuthoredCameraUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    UpdateAuthoredCameraResult execute(const UpdateAuthoredCameraRequest& request,
                                       std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
