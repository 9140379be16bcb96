#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"

namespace mirel::scene {

// The three read ports of the bundled wallpaper catalog. Each throws ProjectOperationFailure (the
// catalog's integrity failure, or the cancelled failure); other errors are mapped by the callers.
class WallpaperCatalogProviding {
public:
    virtual ~WallpaperCatalogProviding() = default;
    virtual WallpaperCatalogSnapshot loadCatalog(std::stop_token stop) const = 0;
};

class WallpaperDescriptorProviding {
public:
    virtual ~WallpaperDescriptorProviding() = default;
    // None when the catalog lacks the wallpaper.
    virtual std::optional<WallpaperAssetDescriptor> loadWallpaper(const std::string& wallpaperID,
                                                                  std::stop_token stop) const = 0;
};

class WallpaperPreviewProviding {
public:
    virtual ~WallpaperPreviewProviding() = default;
    virtual std::optional<WallpaperPreviewAssetDescriptor> loadWallpaperPreview(
        const std::string& wallpaperID, std::stop_token stop) const = 0;
};

}  // namespace mirel::scene
