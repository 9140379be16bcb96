#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaRequest.h"
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaResult.h"

namespace mirel::catalog {
class SceneDeviceScreenCatalogValidating;
}

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDomainFailure;

// Removes the media shown on one screen slot while it still shows the asset the caller saw: the
// slot keeps its orientation and policy and returns to no trim, volume 1 and no automatic
// orientation. A catalog refusal is raised inside the transaction, so a request already committed
// is still answered from its receipt.
class ClearSceneDeviceScreenMediaUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device_screen.media.clear";

    explicit ClearSceneDeviceScreenMediaUseCase(
        SceneMutationIntentTransacting& transactor,
        const catalog::SceneDeviceScreenCatalogValidating* catalogValidator = nullptr);

    // Blocking; throws ProjectOperationFailure.
    ClearSceneDeviceScreenMediaResult execute(const ClearSceneDeviceScreenMediaRequest& request,
                                              std::stop_token stop) const;

    // "invalid_device", "The target device screen media changed before it was cleared."
    static SceneDomainFailure staleMediaFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::SceneDeviceScreenCatalogValidating* catalogValidator_;
};

}  // namespace mirel::scene
