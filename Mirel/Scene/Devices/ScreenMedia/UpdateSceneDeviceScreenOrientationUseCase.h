#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Sets how one screen slot's orientation is chosen (from the media's proportions, or fixed)
// with one `setDeviceScreenPresentation` operation; the media file is not touched.
class UpdateSceneDeviceScreenOrientationUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.device_screen.orientation.update";

    explicit UpdateSceneDeviceScreenOrientationUseCase(
        SceneMutationIntentTransacting& transactor,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceScreenOrientationRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::scene
