#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentRequest.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogChoiceUseCase.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"

namespace mirel::scene {

// Swaps the catalog model of one instance, which keeps its identifier and transform: installs
// the new resource on demand, resolves the catalog choice, checks a candidate against the device
// validator and the installed catalog and commits one `replaceDevice` operation.
class ReplaceSceneDeviceIntentUseCase : public SceneDeviceCatalogChoiceUseCase {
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

    using SceneDeviceCatalogChoiceUseCase::SceneDeviceCatalogChoiceUseCase;

    // Blocking; throws ProjectOperationFailure.
    SceneDeviceMutationResult execute(const ReplaceSceneDeviceIntentRequest& request,
                                      std::stop_token stop) const;
};

}  // namespace mirel::scene
