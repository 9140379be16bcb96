#pragma once

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"

namespace mirel::catalog {

class BundledWallpaperCatalogIndex;

// The bundled wallpapers through the three catalog ports; every instance over one index shares
// its one scan. An unsafe identifier finds nothing without loading the catalog.
class BundledWallpaperCatalogProvider final : public scene::WallpaperCatalogProviding,
                                              public scene::WallpaperDescriptorProviding,
                                              public scene::WallpaperPreviewProviding {
public:
    explicit BundledWallpaperCatalogProvider(BundledWallpaperCatalogIndex& index);

    scene::WallpaperCatalogSnapshot loadCatalog(std::stop_token stop) const override;
    std::optional<scene::WallpaperAssetDescriptor> loadWallpaper(
        const std::string& wallpaperID, std::stop_token stop) const override;
    std::optional<scene::WallpaperPreviewAssetDescriptor> loadWallpaperPreview(
        const std::string& wallpaperID, std::stop_token stop) const override;

private:
    BundledWallpaperCatalogIndex& index_;
};

}  // namespace mirel::catalog
