#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformRequest.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Moves, turns or scales one instance with a `setDeviceTransform` operation; the device reducer
// checks the target and the validator the transform inside the transaction.
class UpdateSceneDeviceTransformUseCase {
public:
    explicit UpdateSceneDeviceTransformUseCase(SceneMutationIntentTransacting& transactor);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceTransformRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
