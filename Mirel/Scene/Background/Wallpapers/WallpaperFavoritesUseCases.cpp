/*
 * Joins the bundled catalog with the user's stored favourites. Listing and marking both load and
 * validate the catalog first, then sort its wallpapers, so the result follows catalog order and
 * not the order of marking. The work runs inside mappingFailures, which turns store errors and
 * cancellation into ProjectOperationFailure. Nothing is cached between calls: the object holds two
 * references, and both the provider and the store must outlive it.
 */
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesUseCases.h"

#include <algorithm>
#include <set>

#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogContractValidator.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogProviding.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesStoring.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

namespace {

// Sorts a copy, leaving the snapshot as loaded; wallpapers that compare equal keep their snapshot
// order.
std::vector<WallpaperSummary> inCatalogOrder(const WallpaperCatalogSnapshot& snapshot) {
    std::vector<WallpaperSummary> sorted = snapshot.wallpapers;
    std::stable_sort(sorted.begin(), sorted.end(),
                     WallpaperCatalogContractValidator::wallpaperOrder(snapshot));
    return sorted;
}

}  // namespace

WallpaperFavoritesUseCases::WallpaperFavoritesUseCases(const WallpaperCatalogProviding& provider,
                                                       WallpaperFavoritesStoring& store)
    : provider_(provider), store_(store) {}

std::vector<std::string> WallpaperFavoritesUseCases::listFavoriteIDs(std::stop_token stop) const {
    std::vector<std::string> favorites;
    WallpaperCatalogFailures::mappingFailures([&] {
        SceneUseCaseChecks::throwIfCancelled(stop);
        const WallpaperCatalogSnapshot snapshot = provider_.loadCatalog(stop);
        WallpaperCatalogContractValidator::validate(snapshot);
        const std::vector<std::string> stored = store_.loadFavoriteWallpaperIDs(stop);
        // A stored list that breaks the list rules is reported, never repaired here.
        if (!WallpaperIdentifierRules::isValidFavoritesList(stored)) {
            // mappingFailures passes a ProjectOperationFailure through unchanged, so this reaches
            // the caller as it is.
            throw WallpaperCatalogFailures::integrity();
        }
        SceneUseCaseChecks::throwIfCancelled(stop);
        const std::set<std::string> marked(stored.begin(), stored.end());
        // Walking the catalog and not the stored list gives the order and drops identifiers the
        // catalog lacks. With catalog order a, b, c and stored c, x, a the result is a, c.
        for (const WallpaperSummary& wallpaper : inCatalogOrder(snapshot)) {
            if (marked.contains(wallpaper.id)) {
                favorites.push_back(wallpaper.id);
            }
        }
    });
    return favorites;
}

SetWallpaperFavoriteResult WallpaperFavoritesUseCases::setFavorite(const std::string& wallpaperID,
                                                                   bool isFavorite,
                                                                   std::stop_token stop) const {
    // Tested before the catalog is loaded, so a malformed identifier costs no load; it gets the
    // same failure as an unknown one.
    if (!WallpaperIdentifierRules::isSafeID(wallpaperID)) {
        throw WallpaperCatalogFailures::unavailableWallpaper();
    }
    SetWallpaperFavoriteResult result{wallpaperID, isFavorite, {}};
    WallpaperCatalogFailures::mappingFailures([&] {
        SceneUseCaseChecks::throwIfCancelled(stop);
        const WallpaperCatalogSnapshot snapshot = provider_.loadCatalog(stop);
        WallpaperCatalogContractValidator::validate(snapshot);
        std::vector<std::string> ordered;
        for (const WallpaperSummary& wallpaper : inCatalogOrder(snapshot)) {
            ordered.push_back(wallpaper.id);
        }
        // The store is called only for a wallpaper in the catalog, for unmarking as well as
        // marking.
        if (std::find(ordered.begin(), ordered.end(), wallpaperID) == ordered.end()) {
            throw WallpaperCatalogFailures::unavailableWallpaper();
        }
        // Last cancellation check here before the store may write; from then on the store handles
        // the stop token itself.
        SceneUseCaseChecks::throwIfCancelled(stop);
        result.favoriteWallpaperIDs =
            store_.setFavoriteWallpaper(wallpaperID, isFavorite, ordered, stop);
    });
    return result;
}

// Does not load the catalog, so a catalog that fails to load cannot block the reset.
void WallpaperFavoritesUseCases::resetFavorites(std::stop_token stop) const {
    WallpaperCatalogFailures::mappingFailures([&] {
        SceneUseCaseChecks::throwIfCancelled(stop);
        store_.resetFavoriteWallpapers(stop);
    });
}

}  // namespace mirel::scene
