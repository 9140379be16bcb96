/*
 * Catalog steps that device use cases run before their transaction: installing a resource,
 * describing a device, resolving a choice and checking a candidate. The functions keep no state
 * and receive their ports as arguments. Cancellation is checked around the install and the catalog
 * check, so a stopped request does not go on to the next step.
 */
#include "Mirel/Scene/Devices/UseCases/SceneDeviceCatalogLookup.h"

#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentFailures.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationExecutor.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"

namespace mirel::scene::SceneDeviceCatalogLookup {

namespace {

// Asks for exactly one device and accepts the answer only if nothing is reported missing and the
// first entry carries the requested identifier. The emptiness test must stay ahead of front(),
// which is undefined on an empty vector.
catalog::DeviceResourceSummary describedDevice(const catalog::DeviceResourceDescribing& describe,
                                               const std::string& deviceID,
                                               const std::stop_token& stop) {
    const catalog::DescribeDeviceResourcesResult described =
        describe.execute(catalog::DescribeDeviceResourcesRequest{{deviceID}}, stop);
    if (!described.missingDeviceIDs.empty() || described.resources.empty() ||
        described.resources.front().id != deviceID) {
        throw SceneDeviceIntentFailures::unknownResource(deviceID);
    }
    return described.resources.front();
}

}  // namespace

void ensureInstalled(const std::string& resourceCode, ResourceAccessKind kind,
                     ResourceAccessOperation operation, const std::string& requestID,
                     ResourceAccessInstalling* installer, const std::stop_token& stop) {
    // Without an installer this is a no-op, and the caller relies on the resource being there
    // already; cancellation is not checked on this path.
    if (installer == nullptr) {
        return;
    }
    SceneDeviceMutationExecutor::checkCancellation(stop);
    // Progress reports are dropped, because the use cases offer their callers no progress channel.
    installer->installResource(
        ResourceAccessAuthorizationRequest{resourceCode, kind, operation, requestID},
        [](const ResourceInstallationProgress&) {}, stop);
    SceneDeviceMutationExecutor::checkCancellation(stop);
}

void validateCandidate(const catalog::SceneDeviceCatalogValidating& catalogValidator,
                       const SceneDeviceInstance& candidate, const std::stop_token& stop) {
    // The catalog sees the validated copy, and that copy is then discarded. A caller that needs
    // the validated form must call the validator itself, as the replace operation does.
    const SceneDeviceInstance validated = SceneDeviceValidator::validated(candidate);
    SceneDeviceMutationExecutor::checkCancellation(stop);
    catalogValidator.validateCatalogIdentity(validated, stop);
    SceneDeviceMutationExecutor::checkCancellation(stop);
}

// Passes or throws without returning the description, and is stricter than the helper above: the
// answer must hold exactly one resource.
void requireDescribedDevice(const catalog::DeviceResourceDescribing& describe,
                            const std::string& deviceID, const std::stop_token& stop) {
    const catalog::DescribeDeviceResourcesResult described =
        describe.execute(catalog::DescribeDeviceResourcesRequest{{deviceID}}, stop);
    if (!described.missingDeviceIDs.empty() || described.resources.size() != 1 ||
        described.resources.front().id != deviceID) {
        throw SceneDeviceIntentFailures::unknownResource(deviceID);
    }
}

// An explicit variant wins, otherwise the device's default is used, and a device without a default
// leaves the variant unset. With default "a", a request for "b" gives "b" and an open request
// gives "a". An explicit variant is not checked here; that is left to the candidate check.
SceneDeviceResolvedSelection resolvedSelection(const catalog::DeviceResourceDescribing& describe,
                                               const std::string& deviceID,
                                               const std::optional<std::string>& variantID,
                                               const std::optional<std::string>& colorID,
                                               const std::stop_token& stop) {
    const catalog::DeviceResourceSummary device = describedDevice(describe, deviceID, stop);
    SceneDeviceResolvedSelection selection;
    selection.deviceID = device.id;
    if (variantID) {
        selection.variantID = variantID;
    } else if (device.defaultVariant) {
        selection.variantID = device.defaultVariant->id;
    }
    // Colour has no fallback: an open colour stays unset in the selection.
    selection.colorID = colorID;
    return selection;
}

}  // namespace mirel::scene::SceneDeviceCatalogLookup
