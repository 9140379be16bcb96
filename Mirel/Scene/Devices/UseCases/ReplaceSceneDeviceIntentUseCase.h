#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

namespace mirel::catalog {
class DeviceResourceDescribing;
class SceneDeviceCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::scene {

class SceneMutationIntentTransacting;
class ResourceAccessInstalling;

// Swaps the catalog model of one instance, which keeps its identifier and transform: installs
// the new resource on demand, resolves the catalog choice, checks a candidate against the device
// validator and the installed catalog and commits one `replaceDevice` operation.
class ReplaceSceneDeviceIntentUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device.replace";

    // What the transaction fingerprints besides key, revision and author.
    struct Intent {
        std::string targetInstanceID;
        SceneDeviceResolvedSelection selection;

        friend bool operator==(const Intent&, const Intent&) = default;
        // Keys "targetInstanceID" and "selection".
        JSONValue toJSON() const;
    };

    ReplaceSceneDeviceIntentUseCase(SceneMutationIntentTransacting& transactor,
                                    const catalog::DeviceResourceDescribing& describeResources,
                                    const catalog::SceneDeviceCatalogValidating& catalogValidator,
                                    ResourceAccessInstalling* resourceInstaller = nullptr);

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const ReplaceSceneDeviceIntentRequest& request,
                                      std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
    const catalog::DeviceResourceDescribing& describeResources_;
    const catalog::SceneDeviceCatalogValidating& catalogValidator_;
    ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::scene
