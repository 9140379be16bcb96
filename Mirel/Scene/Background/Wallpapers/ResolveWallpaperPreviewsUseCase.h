#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

class WallpaperPreviewProviding;

struct WallpaperPreview {
    std::string wallpaperID;
    std::filesystem::path previewURL;
    friend bool operator==(const WallpaperPreview&, const WallpaperPreview&) = default;
};

// The preview images of up to 180 wallpapers, in request order; identifiers the catalog lacks are
// left out.
class ResolveWallpaperPreviewsUseCase {
public:
    explicit ResolveWallpaperPreviewsUseCase(const WallpaperPreviewProviding& provider);
    // Throws ProjectOperationFailure.
    std::vector<WallpaperPreview> execute(const std::vector<std::string>& wallpaperIDs,
                                          std::stop_token stop = {}) const;

private:
    const WallpaperPreviewProviding& provider_;
};

}  // namespace mirel::scene
