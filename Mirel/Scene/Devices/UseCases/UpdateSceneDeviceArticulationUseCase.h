#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDeviceArticulationCatalogValidating;

// Sets one static articulation value after the installed catalog has clamped it into the
// articulation's range; the transaction records the requested and the stored value.
class UpdateSceneDeviceArticulationUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device_articulation.update";

    struct Intent {
        std::string instanceID;
        std::string expectedDeviceID;
        std::string articulationID;
        double requestedValue = 0;
        double canonicalValue = 0;

        friend bool operator==(const Intent&, const Intent&) = default;
        // Keys named after the fields.
        JSONValue toJSON() const;
    };

    UpdateSceneDeviceArticulationUseCase(SceneMutationIntentTransacting& transactor,
                                         const SceneDeviceArticulationCatalogValidating& catalog);

    // "invalid_device", "The device articulation request is invalid.", retryable.
    static ProjectOperationFailure invalidRequestFailure();

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const UpdateSceneDeviceArticulationRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneDeviceArticulationCatalogValidating& catalogValidator_;
};

}  // namespace mirel::scene
