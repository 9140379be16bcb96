#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogIndex.h"

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Ports/BundledDeviceCatalogFailures.h"

namespace mirel::catalog {

BundledDeviceCatalogIndex::BundledDeviceCatalogIndex(std::optional<std::filesystem::path> root)
    : root_(std::move(root)) {}

BundledDeviceCatalogIndex& BundledDeviceCatalogIndex::shared() {
    static BundledDeviceCatalogIndex index(BundledCatalogLocation::deviceAssetsRoot());
    return index;
}

ValidatedBundledDeviceIndex BundledDeviceCatalogIndex::validatedIndex(std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::shared_ptr<SharedTask<Outcome>> task;
    {
        std::lock_guard lock(mutex_);
        if (cachedResult_)
            return *cachedResult_->valueOrThrow();
        if (!loadingTask_) {
            loadingTask_ = SharedTask<Outcome>::start([root = root_]() -> Outcome {
                try {
                    if (!root)
                        return {BundledDeviceCatalogFailures::integrity()};
                    return {std::make_shared<const ValidatedBundledDeviceIndex>(
                        BundledDeviceCatalogScanner::scan(*root, {}))};
                } catch (...) {
                    return {BundledDeviceCatalogFailures::integrity()};
                }
            });
        }
        task = loadingTask_;
    }
    Outcome outcome = CancellationAwareSharedTaskWaiter<Outcome>::value(*task, stop);
    {
        std::lock_guard lock(mutex_);
        cachedResult_ = outcome;
        loadingTask_.reset();
    }
    support::throwIfCancelled(stop);
    return *outcome.valueOrThrow();
}

}  // namespace mirel::catalog
