#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"

#include <chrono>

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogScanner.h"
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

BundledBackgroundAudioCatalogIndex::BundledBackgroundAudioCatalogIndex(
    std::filesystem::path resourcesRoot)
    : scan_([root = std::move(resourcesRoot)] {
          return BundledBackgroundAudioCatalogScanner::scan(root);
      }) {}

BundledBackgroundAudioCatalogIndex::BundledBackgroundAudioCatalogIndex(Scan scan)
    : scan_(std::move(scan)) {}

std::shared_ptr<const ValidatedBundledBackgroundAudioIndex>
BundledBackgroundAudioCatalogIndex::validatedIndex(std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::shared_future<Outcome> loading;
    {
        const std::lock_guard lock(mutex_);
        if (!cached_ && !loading_.valid()) {
            loading_ =
                std::async(std::launch::async, [scan = scan_]() -> Outcome {
                    try {
                        return std::make_shared<const ValidatedBundledBackgroundAudioIndex>(scan());
                    } catch (...) {
                        // The scanner's own reason is not passed on.
                        return scene::BackgroundAudioCatalogFailures::integrity();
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
    return std::get<std::shared_ptr<const ValidatedBundledBackgroundAudioIndex>>(outcome);
}

}  // namespace mirel::catalog
