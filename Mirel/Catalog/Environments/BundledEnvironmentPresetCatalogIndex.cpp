/*
 * Turns the scanner's descriptors into a shared index that holds a summary list and a map by
 * identifier. The constructor hands the work to the load member as two functions, one that builds
 * the index and one that turns an exception into the integrity failure. Callers then reach the
 * result through a shared pointer to const.
 */
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"

namespace mirel::catalog {

scene::ProjectOperationFailure BundledEnvironmentPresetCatalogFailures::integrity() {
    return scene::ListEnvironmentPresetsUseCase::catalogFailure();
}

BundledEnvironmentPresetCatalogIndex::BundledEnvironmentPresetCatalogIndex(
    std::filesystem::path resourcesRoot)
    : load_(
          [root = std::move(resourcesRoot)] {
              ValidatedBundledEnvironmentPresetIndex index;
              // No stop token is passed, so the scanner's cancellation checks see an empty token
              // and cannot end the shared scan.
              for (auto& descriptor : BundledEnvironmentPresetCatalogScanner::scan(root)) {
                  index.snapshot.push_back(descriptor.summary);
                  // The summary and the identifier are copied out first, because the next line
                  // moves the descriptor that owns them into the map.
                  std::string id = descriptor.summary.id;
                  index.descriptorsByID.emplace(std::move(id), std::move(descriptor));
              }
              return index;
          },
          // Any error at all, cancellation included, settles as the integrity failure.
          [](std::exception_ptr) { return BundledEnvironmentPresetCatalogFailures::integrity(); }) {
}

int BundledEnvironmentPresetCatalogIndex::scanCount() const {
    return load_.loadCount();
}

std::shared_ptr<const ValidatedBundledEnvironmentPresetIndex>
BundledEnvironmentPresetCatalogIndex::validatedIndex(std::stop_token stop) {
    return load_.value(std::move(stop));
}

}  // namespace mirel::catalog
