/*
 * Turns a render key into a loaded device model in three steps: resolve the catalog description,
 * check that the key fits it, then load the node. The check comes before the load, so a key the
 * model does not offer fails without loading the model. A stop request is tested after each of the
 * two blocking steps.
 */
#include <algorithm>

#include "Mirel/Canvas/Devices/BundledDeviceAssetLoader.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

WorkspaceDeviceRenderAssetResolver::WorkspaceDeviceRenderAssetResolver(
    const catalog::BundledDeviceModelResolver& resolver)
    : resolver_(resolver) {}

std::optional<catalog::ValidatedBundledDeviceColor>
WorkspaceDeviceRenderAssetResolver::checkIdentity(
    const WorkspaceDeviceRenderKey& key,
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) {
    if (descriptor.deviceID != key.deviceID) {
        throw BundledDeviceRenderIdentityFailure();
    }
    // A key without a variant or model asset accepts whatever the descriptor has; one that names
    // them must match exactly.
    if (key.variantID && descriptor.defaultVariantID != key.variantID) {
        throw BundledDeviceRenderIdentityFailure();
    }
    if (key.modelAssetID && descriptor.modelAssetID != key.modelAssetID) {
        throw BundledDeviceRenderIdentityFailure();
    }
    if (!key.colorID) {
        return std::nullopt;
    }
    const auto& supported = descriptor.supportedColorIDs;
    if (std::find(supported.begin(), supported.end(), *key.colorID) == supported.end()) {
        throw BundledDeviceRenderIdentityFailure();
    }
    // A colour must be both listed as supported and described: an id that is listed but has no
    // entry here ends at the throw below.
    for (const auto& color : descriptor.colors) {
        if (color.id == *key.colorID) {
            return color;
        }
    }
    throw BundledDeviceRenderIdentityFailure();
}

WorkspaceResolvedDeviceRenderAsset WorkspaceDeviceRenderAssetResolver::load(
    const WorkspaceDeviceRenderKey& key, std::stop_token stop) {
    auto descriptor = resolver_.resolveModel(key.deviceID, stop);
    if (stop.stop_requested()) {
        throw support::OperationCancelled();
    }
    auto color = checkIdentity(key, descriptor);
    auto node = BundledDeviceAssetLoader::loadDevice(descriptor, stop);
    if (stop.stop_requested()) {
        throw support::OperationCancelled();
    }
    return {std::move(node), std::move(color), std::move(descriptor)};
}

}  // namespace mirel::canvas
