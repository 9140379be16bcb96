/*
 * Looks up the preview of each requested wallpaper in turn and collects those found, so the result
 * can be shorter than the request and must be matched by ID, not by position.
 */
#include "Mirel/Scene/Background/Wallpapers/ResolveWallpaperPreviewsUseCase.h"

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

ResolveWallpaperPreviewsUseCase::ResolveWallpaperPreviewsUseCase(
    const WallpaperPreviewProviding& provider)
    : provider_(provider) {}

std::vector<WallpaperPreview> ResolveWallpaperPreviewsUseCase::execute(
    const std::vector<std::string>& wallpaperIDs, std::stop_token stop) const {
    // One malformed list fails the whole call before any lookup, unlike an unknown ID, which is
    // merely skipped.
    if (!WallpaperIdentifierRules::isValidFavoritesList(wallpaperIDs)) {
        throw WallpaperCatalogFailures::invalidRequest();
    }
    std::vector<WallpaperPreview> previews;
    WallpaperCatalogFailures::mappingFailures([&] {
        for (const std::string& id : wallpaperIDs) {
            SceneUseCaseChecks::throwIfCancelled(stop);
            const auto descriptor = provider_.loadWallpaperPreview(id, stop);
            // A descriptor naming another wallpaper is treated like a missing one, so no preview
            // is returned under the wrong ID.
            if (descriptor && descriptor->wallpaperID == id) {
                previews.push_back({id, descriptor->previewURL});
            }
        }
    });
    return previews;
}

}  // namespace mirel::scene
