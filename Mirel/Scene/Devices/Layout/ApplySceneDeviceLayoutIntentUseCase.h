#pragma once

#include <stop_token>

#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// Commits an automatic layout: inside one transaction it lays out every device of the document
// the transaction loaded and writes the new transforms as one batch. The settings are the intent.
class ApplySceneDeviceLayoutIntentUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device.layout";

    explicit ApplySceneDeviceLayoutIntentUseCase(SceneMutationIntentTransacting& transactor);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const ApplySceneDeviceLayoutIntentRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
