#pragma once

#include <stop_token>

#include "Mirel/Catalog/Devices/Index/DeviceModelLoading.h"

namespace mirel::canvas {

class BundledDeviceSceneCache;

// The catalog's proof that a device model is usable, made by the loader the canvas and offline
// rendering draw with: the device scene cache. Each model is parsed once per process, and a model
// the catalog accepts is one the canvas can show.
class BundledDeviceModelCheck final : public catalog::DeviceModelLoading {
public:
    // The check over the process's shared scene cache.
    static BundledDeviceModelCheck& shared();

    explicit BundledDeviceModelCheck(BundledDeviceSceneCache& cache);

    // Throws BundledDeviceCatalogFailures::integrity() for a model the cache refuses (a file it
    // could not read now included; the cache reads that one again on the next request), and
    // support::OperationCancelled when `stop` fires.
    void loadModel(const catalog::ValidatedBundledDeviceModelDescriptor& model,
                   std::stop_token stop) override;

private:
    BundledDeviceSceneCache& cache_;
};

}  // namespace mirel::canvas
