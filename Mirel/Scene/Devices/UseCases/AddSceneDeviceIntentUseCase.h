#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogChoiceUseCase.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

namespace mirel::scene {

// Puts one more catalog device into a project's scene as the instance "device_<requestID>":
// installs the resource on demand, resolves the catalog choice, checks a candidate against the
// device validator and the installed catalog and commits one `addDevice` operation.
class AddSceneDeviceIntentUseCase : public SceneDeviceCatalogChoiceUseCase {
public:
    static constexpr const char* kContractIdentifier = "mirel.scene.device.add";

    // What the transaction fingerprints besides key, revision and author.
    struct Intent {
        SceneDeviceResolvedSelection selection;
        std::optional<SceneDeviceTransform> transform;
        std::optional<SceneDeviceLayoutSettings> layout;

        friend bool operator==(const Intent&, const Intent&) = default;
        // Keys "selection", "transform" and "layout", the last two left out when absent.
        JSONValue toJSON() const;
    };

    using SceneDeviceCatalogChoiceUseCase::SceneDeviceCatalogChoiceUseCase;

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const AddSceneDeviceIntentRequest& request,
                                      std::stop_token stop) const;
};

}  // namespace mirel::scene
