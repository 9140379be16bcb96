/*
 * Holds the dependencies and catalog steps shared by use cases that put a catalog choice on an
 * instance. Its methods pass the stored ports to the lookup functions, so a derived class supplies
 * only its request values. The ports are held as references and a raw pointer, not owned, and must
 * outlive the object.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogChoiceUseCase.h"

#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"

namespace mirel::scene {

SceneDeviceCatalogChoiceUseCase::SceneDeviceCatalogChoiceUseCase(
    SceneMutationIntentTransacting& transactor,
    const catalog::DeviceResourceDescribing& describeResources,
    const catalog::SceneDeviceCatalogValidating& catalogValidator,
    ResourceAccessInstalling* resourceInstaller)
    : transactor_(transactor),
      describeResources_(describeResources),
      catalogValidator_(catalogValidator),
      resourceInstaller_(resourceInstaller) {}

SceneDeviceResolvedSelection SceneDeviceCatalogChoiceUseCase::installedSelection(
    const std::string& deviceID, const std::optional<std::string>& variantID,
    const std::optional<std::string>& colorID, ResourceAccessOperation operation,
    const std::string& requestID, const std::stop_token& stop) const {
    // The install call returns before the device is described, so the choice is resolved against
    // the catalog as it stands afterwards. An unknown device is thus reported only after the
    // install attempt.
    SceneDeviceCatalogLookup::ensureInstalled(deviceID, ResourceAccessKind::device, operation,
                                              requestID, resourceInstaller_, stop);
    return SceneDeviceCatalogLookup::resolvedSelection(describeResources_, deviceID, variantID,
                                                       colorID, stop);
}

void SceneDeviceCatalogChoiceUseCase::validateCandidate(const SceneDeviceInstance& candidate,
                                                        const std::stop_token& stop) const {
    SceneDeviceCatalogLookup::validateCandidate(catalogValidator_, candidate, stop);
}

}  // namespace mirel::scene
