/*
 * Proves a catalog model usable by loading it through the device scene cache, and turns a load
 * failure into the catalog's integrity failure.
 */
#include "Mirel/Canvas/Devices/BundledDeviceModelCheck.h"

#include <utility>

#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"
#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"

namespace mirel::canvas {

BundledDeviceModelCheck& BundledDeviceModelCheck::shared() {
    static BundledDeviceModelCheck check(BundledDeviceSceneCache::shared());
    return check;
}

BundledDeviceModelCheck::BundledDeviceModelCheck(BundledDeviceSceneCache& cache) : cache_(cache) {}

void BundledDeviceModelCheck::loadModel(const catalog::ValidatedBundledDeviceModelDescriptor& model,
                                        std::stop_token stop) {
    try {
        cache_.load(model, std::move(stop));
    } catch (const BundledDeviceAssetLoadFailure&) {
        // The failure's kind and retryable flag are dropped here; a cancellation is not caught and
        // reaches the caller unchanged.
        throw catalog::BundledDeviceCatalogFailures::integrity();
    }
}

}  // namespace mirel::canvas
