#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Deletes one instance with a `removeDevice` operation; the device reducer refuses to remove the
// last device and drops the instance's animation clips and unreferenced media with it.
class RemoveSceneDeviceUseCase {
public:
    explicit RemoveSceneDeviceUseCase(SceneMutationIntentTransacting& transactor);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const RemoveSceneDeviceRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
