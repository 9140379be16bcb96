#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

namespace mirel::catalog {
class DeviceResourceDescribing;
class SceneDeviceCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::scene {

class SceneMutationIntentTransacting;
class ResourceAccessInstalling;

// Puts one more catalog device into a project's scene as the instance "device_<requestID>":
// installs the resource on demand, resolves the catalog choice, checks a candidate against the
// device validator and the installed catalog and commits one `addDevice` operation.
class AddSceneDeviceIntentUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device.add";

    // What the transaction fingerprints besides key, revision and author.
    struct Intent {
        SceneDeviceResolvedSelection selection;
        std::optional<SceneDeviceTransform> transform;

        friend bool operator==(const Intent&, const Intent&) = default;
        // Keys "selection" and "transform", the latter left out when absent.
        JSONValue toJSON() const;
    };

    AddSceneDeviceIntentUseCase(SceneMutationIntentTransacting& transactor,
                                const catalog::DeviceResourceDescribing& describeResources,
                                const catalog::SceneDeviceCatalogValidating& catalogValidator,
                                ResourceAccessInstalling* resourceInstaller = nullptr);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const AddSceneDeviceIntentRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::DeviceResourceDescribing& describeResources_;
    const catalog::SceneDeviceCatalogValidating& catalogValidator_;
    ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::scene
