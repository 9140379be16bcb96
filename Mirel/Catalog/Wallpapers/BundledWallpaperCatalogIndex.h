#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Catalog/Common/OnceLoadedCatalog.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalog.h"

namespace mirel::catalog {

// Scans the wallpaper folders at most once and keeps the outcome, failure included, for its
// lifetime (the application holds one for the whole process). The scan runs on its own thread;
// each caller waits with its own stop token, so cancelling one caller never cancels the load.
class BundledWallpaperCatalogIndex {
public:
    explicit BundledWallpaperCatalogIndex(std::filesystem::path resourcesRoot);

    // Throws the cached or fresh ProjectOperationFailure, or support::OperationCancelled.
    std::shared_ptr<const BundledWallpaperCatalog> catalog(std::stop_token stop);

private:
    OnceLoadedCatalog<BundledWallpaperCatalog> load_;
};

}  // namespace mirel::catalog
