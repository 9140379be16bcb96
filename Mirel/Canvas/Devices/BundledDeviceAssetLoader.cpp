/*
 * Passes each device request to the process-wide scene cache and returns the instance it makes.
 */
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoader.h"

#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

std::unique_ptr<engine::Node> BundledDeviceAssetLoader::loadDevice(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop,
    BundledDeviceSceneCache::InstanceUse use) {
    auto node = BundledDeviceSceneCache::shared().instance(descriptor, stop, use);
    // A stop that fires during cloning still cancels here, and the finished node is freed.
    support::throwIfCancelled(stop);
    return node;
}

}  // namespace mirel::canvas
