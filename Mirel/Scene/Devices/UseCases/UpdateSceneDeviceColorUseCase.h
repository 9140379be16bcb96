#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorRequest.h"

namespace mirel::catalog {
class SceneDeviceCatalogValidating;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Chooses the finish of one instance from its catalog model's colours, or returns it to the
// default colour, with a `setDeviceColor` operation that lands only while the instance still
// carries the device the caller saw.
class UpdateSceneDeviceColorUseCase {
public:
    UpdateSceneDeviceColorUseCase(SceneMutationIntentTransacting& transactor,
                                  const catalog::SceneDeviceCatalogValidating& catalogValidator);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceColorRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::SceneDeviceCatalogValidating& catalogValidator_;
};

}  // namespace mirel::scene
