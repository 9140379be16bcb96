#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// The ports of the use cases that put a catalog choice on an instance (add and replace), and the
// catalog steps they take with them before their transaction.
class SceneDeviceCatalogChoiceUseCase {
public:
    SceneDeviceCatalogChoiceUseCase(SceneMutationIntentTransacting& transactor,
                                    const catalog::DeviceResourceDescribing& describeResources,
                                    const catalog::SceneDeviceCatalogValidating& catalogValidator,
                                    ResourceAccessInstalling* resourceInstaller = nullptr);

protected:
    // Installs the device's resource on demand for `operation`, then resolves the catalog choice
    // (see SceneDeviceCatalogLookup).
    SceneDeviceResolvedSelection installedSelection(const std::string& deviceID,
                                                    const std::optional<std::string>& variantID,
                                                    const std::optional<std::string>& colorID,
                                                    ResourceAccessOperation operation,
                                                    const std::string& requestID,
                                                    const std::stop_token& stop) const;
    // Checks a candidate against the device validator and the installed catalog.
    void validateCandidate(const SceneDeviceInstance& candidate, const std::stop_token& stop) const;

    SceneMutationIntentTransacting& transactor_;

private:
    const catalog::DeviceResourceDescribing& describeResources_;
    const catalog::SceneDeviceCatalogValidating& catalogValidator_;
    ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::scene
