#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDomainFailure;

// Sets how the media the caller saw on one screen slot fills the screen (fit, fill, stretch)
// with one `setDeviceScreenPresentation` operation; playback, trim and volume stay as they are.
class UpdateSceneDeviceScreenContentModeUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.device_screen.content_mode.update";

    explicit UpdateSceneDeviceScreenContentModeUseCase(
        SceneMutationIntentTransacting& transactor,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceScreenContentModeRequest& request,
                                      std::stop_token stop) const;

    // "invalid_device", "The target device screen media changed before its fill mode was
    // updated."
    static SceneDomainFailure staleMediaFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::scene
