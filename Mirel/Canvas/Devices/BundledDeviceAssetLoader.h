#pragma once

#include <memory>
#include <stop_token>

#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"

namespace mirel::engine {
class Node;
}

namespace mirel::catalog {
struct ValidatedBundledDeviceModelDescriptor;
}

namespace mirel::canvas {

// The one entry point for device models, shared by the live canvas and offline rendering.
class BundledDeviceAssetLoader {
public:
    // A new, independent instance of the device's model (a container named with the device
    // identifier holding the model), made from the shared scene cache, which reads each model once
    // per process (see BundledDeviceSceneCache::InstanceUse for what `use` changes). Throws
    // BundledDeviceAssetLoadFailure or support::OperationCancelled.
    static std::unique_ptr<engine::Node> loadDevice(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop = {},
        BundledDeviceSceneCache::InstanceUse use =
            BundledDeviceSceneCache::InstanceUse::drawnAndRead);
};

}  // namespace mirel::canvas
