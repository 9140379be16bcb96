/*
 * Wraps a catalog scan in a load that keeps its outcome and turns a scan exception into the
 * integrity failure. Both constructors end in the one that takes a Scan, and validatedIndex()
 * hands out the shared result.
 */
#include "Mirel/Timeline/Presets/BundledCameraMotionPresetCatalogIndex.h"

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"

namespace mirel::timeline {

BundledCameraMotionPresetCatalogIndex::BundledCameraMotionPresetCatalogIndex(
    std::optional<std::filesystem::path> resourcesRoot)
    : BundledCameraMotionPresetCatalogIndex(Scan([root = std::move(resourcesRoot)] {
          // Thrown inside the scan and not in the constructor, so a missing root surfaces from
          // validatedIndex() like any other scan error.
          if (!root) {
              throw BundledCameraMotionPresetCatalogValidationError();
          }
          return BundledCameraMotionPresetCatalogScanner::scan(*root);
      })) {}

BundledCameraMotionPresetCatalogIndex::BundledCameraMotionPresetCatalogIndex(Scan scan)
    // The scanner's own reason is not passed on.
    : load_([scan = std::move(scan)] { return ValidatedBundledCameraMotionPresetIndex(scan()); },
            [](std::exception_ptr) { return CameraMotionPresetFailures::integrity(); }) {}

BundledCameraMotionPresetCatalogIndex& BundledCameraMotionPresetCatalogIndex::shared() {
    static BundledCameraMotionPresetCatalogIndex index(
        catalog::BundledCatalogLocation::resourcesRoot());
    return index;
}

std::shared_ptr<const ValidatedBundledCameraMotionPresetIndex>
BundledCameraMotionPresetCatalogIndex::validatedIndex(std::stop_token stop) {
    return load_.value(std::move(stop));
}

}  // namespace mirel::timeline
