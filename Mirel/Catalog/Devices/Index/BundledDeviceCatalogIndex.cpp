/*
 * Hands the catalog scan to a load-once holder and reports a missing root and a failed scan as the
 * same integrity failure.
 */
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogIndex.h"

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"

namespace mirel::catalog {

BundledDeviceCatalogIndex::BundledDeviceCatalogIndex(std::optional<std::filesystem::path> root)
    : load_(
          [root = std::move(root)] {
              if (!root) {
                  throw BundledDeviceCatalogFailures::integrity();
              }
              return BundledDeviceCatalogScanner::scan(*root, {});
          },
          [](std::exception_ptr) { return BundledDeviceCatalogFailures::integrity(); }) {}

BundledDeviceCatalogIndex& BundledDeviceCatalogIndex::shared() {
    // The root is looked up when this function first runs; initialisation of a local static is
    // thread-safe, so concurrent first callers still get one index.
    static BundledDeviceCatalogIndex index(BundledCatalogLocation::deviceAssetsRoot());
    return index;
}

ValidatedBundledDeviceIndex BundledDeviceCatalogIndex::validatedIndex(std::stop_token stop) {
    return *load_.value(std::move(stop));
}

}  // namespace mirel::catalog
