#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

// The per-user list of favourite wallpapers. Both calls throw
// WallpaperFavoritePreferencesStoreError or support::OperationCancelled.
class WallpaperFavoritesStoring {
public:
    virtual ~WallpaperFavoritesStoring() = default;

    // The stored list, unfiltered.
    virtual std::vector<std::string> loadFavoriteWallpaperIDs(std::stop_token stop) = 0;
    // Adds or removes `id`, keeps only identifiers of `orderedAvailableIDs` in that order, writes
    // the list and returns it.
    virtual std::vector<std::string> setFavoriteWallpaper(
        const std::string& id, bool isFavorite, const std::vector<std::string>& orderedAvailableIDs,
        std::stop_token stop) = 0;
    // Moves an unreadable favourites file aside (kept, never deleted) so the list starts empty.
    virtual void resetFavoriteWallpapers(std::stop_token stop) = 0;
};

}  // namespace mirel::scene
