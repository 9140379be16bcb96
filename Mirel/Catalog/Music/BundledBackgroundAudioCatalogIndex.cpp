/*
 * Wraps the folder scan in a function for a load-once holder and turns whatever that scan throws
 * into the integrity failure. Both constructors end in the same holder, so a substituted scan
 * takes the same path as the real one.
 */
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogScanner.h"
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogContractValidator.h"

namespace mirel::catalog {

BundledBackgroundAudioCatalogIndex::BundledBackgroundAudioCatalogIndex(
    std::filesystem::path resourcesRoot)
    : BundledBackgroundAudioCatalogIndex(Scan([root = std::move(resourcesRoot)] {
          // The closure owns its copy of the path, so it can run after the constructor's argument
          // is gone.
          return BundledBackgroundAudioCatalogScanner::scan(root);
      })) {}

BundledBackgroundAudioCatalogIndex::BundledBackgroundAudioCatalogIndex(Scan scan)
    // The scanner's own reason is not passed on.
    : load_(std::move(scan),
            [](std::exception_ptr) { return scene::BackgroundAudioCatalogFailures::integrity(); }) {
}

std::shared_ptr<const ValidatedBundledBackgroundAudioIndex>
BundledBackgroundAudioCatalogIndex::validatedIndex(std::stop_token stop) {
    return load_.value(std::move(stop));
}

}  // namespace mirel::catalog
