#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"

#include <chrono>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

scene::ProjectOperationFailure BundledEnvironmentPresetCatalogFailures::integrity() {
    return scene::ListEnvironmentPresetsUseCase::catalogFailure();
}

BundledEnvironmentPresetCatalogIndex::BundledEnvironmentPresetCatalogIndex(
    std::filesystem::path resourcesRoot)
    : resourcesRoot_(std::move(resourcesRoot)) {}

int BundledEnvironmentPresetCatalogIndex::scanCount() const {
    const std::lock_guard lock(mutex_);
    return scanCount_;
}

std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex>
BundledEnvironmentPresetCatalogIndex::validatedIndex(std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::shared_future<Outcome> loading;
    {
        const std::lock_guard lock(mutex_);
        if (!cached_ && !loading_.valid()) {
            ++scanCount_;
            // Any error at all, cancellation included, settles as the integrity failure.
            loading_ =
                std::async(std::launch::async, [root = resourcesRoot_]() -> Outcome {
                    try {
                        auto index = std::make_shared<ValidatedBundledEnvironmentPresetIndex>();
                        for (auto& descriptor :
                             BundledEnvironmentPresetCatalogScanner::scan(root)) {
                            index->snapshot.push_back(descriptor.summary);
                            std::string id = descriptor.summary.id;
                            index->descriptorsByID.emplace(std::move(id), std::move(descriptor));
                        }
                        return std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex>(
                            std::move(index));
                    } catch (...) {
                        return BundledEnvironmentPresetCatalogFailures::integrity();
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
    return std::get<std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex>>(outcome);
}

}  // namespace mirel::catalog
