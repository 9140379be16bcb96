#pragma once

#include <stop_token>

#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsRequest.h"
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsResult.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDeviceArticulationCatalogValidating;

// Sets the values at one clip boundary of one device articulation: checks the request, brings
// every value into the installed articulation's range and commits one
// `updateDeviceArticulationAnimationEndpoints` operation; the transaction records both the
// requested and the stored values.
class UpdateSceneDeviceArticulationAnimationEndpointsUseCase {
public:
    static constexpr const char* kContractIdentifier =
        "mirel.scene.device_articulation_animation.update_endpoints";

    UpdateSceneDeviceArticulationAnimationEndpointsUseCase(
        SceneMutationIntentTransacting& transactor,
        const SceneDeviceArticulationCatalogValidating& catalogValidator);

    // Blocking; throws ProjectOperationFailure.
    UpdateSceneDeviceArticulationAnimationEndpointsResult execute(
        const UpdateSceneDeviceArticulationAnimationEndpointsRequest& request,
        std::stop_token stop) const;

    // "invalid_animation_clip", "The articulation endpoint request is invalid."
    static ProjectOperationFailure invalidRequestFailure();
    // "invalid_device", "The target device changed before its articulation update."
    static ProjectOperationFailure targetChangedFailure();
    // "internal_error", "The committed articulation endpoint could not be read."; the project
    // may have changed.
    static ProjectOperationFailure committedEndpointUnreadableFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneDeviceArticulationCatalogValidating& catalogValidator_;
};

}  // namespace mirel::scene
