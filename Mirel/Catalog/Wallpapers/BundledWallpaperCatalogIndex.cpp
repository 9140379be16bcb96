/*
 * Connects the wallpaper scanner to `load_`, giving it the scan to run and a translation of
 * whatever the scan throws into a ProjectOperationFailure.
 */
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalogIndex.h"

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"

namespace mirel::catalog {

// The scan is called without a stop token, so a caller's stop reaches `load_` but not the folder
// walk.
BundledWallpaperCatalogIndex::BundledWallpaperCatalogIndex(std::filesystem::path resourcesRoot)
    : load_(
          [root = std::move(resourcesRoot)] { return BundledWallpaperCatalogScanner::scan(root); },
          [](std::exception_ptr error) {
              // The scanner's own failures pass through; anything else breaks the catalog.
              try {
                  // Rethrowing is the way to learn the type held by an exception_ptr.
                  std::rethrow_exception(error);
              } catch (const scene::ProjectOperationFailure& failure) {
                  return failure;
              } catch (...) {
                  return scene::WallpaperCatalogFailures::integrity();
              }
          }) {}

std::shared_ptr<const BundledWallpaperCatalog> BundledWallpaperCatalogIndex::catalog(
    std::stop_token stop) {
    return load_.value(std::move(stop));
}

}  // namespace mirel::catalog
