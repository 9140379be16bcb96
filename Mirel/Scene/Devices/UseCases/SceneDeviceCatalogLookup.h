#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceResolvedSelection.h"
#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::catalog {
class DeviceResourceDescribing;
class SceneDeviceCatalogValidating;
}  // namespace mirel::catalog

namespace mirel::scene {

class ResourceAccessInstalling;
struct SceneDeviceInstance;

// The catalog steps of the add, replace and duplicate use cases.
namespace SceneDeviceCatalogLookup {

// Installs the device's resource on demand: nothing without an installer; otherwise checks for
// cancellation, installs (ignoring progress) and checks for cancellation again. Failures pass
// through.
void ensureInstalled(const std::string& resourceCode, ResourceAccessKind kind,
                     ResourceAccessOperation operation, const std::string& requestID,
                     ResourceAccessInstalling* installer, const std::stop_token& stop);

// Describes the one device and checks that the catalog describes exactly that one; otherwise throws
// SceneDeviceIntentFailures::unknownResource(deviceID).
void requireDescribedDevice(const catalog::DeviceResourceDescribing& describe,
                            const std::string& deviceID, const std::stop_token& stop);

// The selection of a device: the requested variant or the catalog's default one, the colour
// exactly as requested. Throws unknownResource when the catalog does not describe exactly it.
SceneDeviceResolvedSelection resolvedSelection(const catalog::DeviceResourceDescribing& describe,
                                               const std::string& deviceID,
                                               const std::optional<std::string>& variantID,
                                               const std::optional<std::string>& colorID,
                                               const std::stop_token& stop);

// Checks a candidate instance against the device validator and then the installed catalog, with a
// check for cancellation after each.
void validateCandidate(const catalog::SceneDeviceCatalogValidating& catalogValidator,
                       const SceneDeviceInstance& candidate, const std::stop_token& stop);

}  // namespace SceneDeviceCatalogLookup

}  // namespace mirel::scene
