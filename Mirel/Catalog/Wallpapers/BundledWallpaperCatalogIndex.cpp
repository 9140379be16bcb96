#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"

#include <chrono>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

BundledWallpaperCatalogIndex::BundledWallpaperCatalogIndex(std::filesystem::path resourcesRoot)
    : resourcesRoot_(std::move(resourcesRoot)) {}

std::shared_ptr<const BundledWallpaperCatalog> BundledWallpaperCatalogIndex::catalog(
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::shared_future<Outcome> loading;
    {
        const std::lock_guard lock(mutex_);
        if (!cached_ && !loading_.valid()) {
            loading_ = std::async(std::launch::async, [root = resourcesRoot_]() -> Outcome {
                           try {
                               return std::make_shared<const BundledWallpaperCatalog>(
                                   BundledWallpaperCatalogScanner::scan(root));
                           } catch (const scene::ProjectOperationFailure& failure) {
                               return failure;
                           } catch (...) {
                               return scene::WallpaperCatalogFailures::integrity();
                           }
                       }).share();
        }
        loading = loading_;
    }
    if (loading.valid()) {
        while (loading.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
            support::throwIfCancelled(stop);
        }
        const std::lock_guard lock(mutex_);
        if (!cached_) {
            cached_ = loading.get();
            loading_ = {};
        }
    }
    Outcome outcome;
    {
        const std::lock_guard lock(mutex_);
        outcome = *cached_;
    }
    support::throwIfCancelled(stop);
    if (const auto* failure = std::get_if<scene::ProjectOperationFailure>(&outcome)) {
        throw *failure;
    }
    return std::get<std::shared_ptr<const BundledWallpaperCatalog>>(outcome);
}

}  // namespace mirel::catalog
