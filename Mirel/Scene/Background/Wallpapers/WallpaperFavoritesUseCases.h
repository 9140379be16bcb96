#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace mirel::scene {

class WallpaperCatalogProviding;
class WallpaperFavoritesStoring;

struct SetWallpaperFavoriteResult {
    std::string wallpaperID;
    bool isFavorite = false;
    // As the store returned it, in catalog order.
    std::vector<std::string> favoriteWallpaperIDs;
    friend bool operator==(const SetWallpaperFavoriteResult&,
                           const SetWallpaperFavoriteResult&) = default;
};

// The user's favourite wallpapers that the catalog still has, in catalog order; marking and
// unmarking one; and starting over after the stored list became unreadable. Every call throws
// ProjectOperationFailure only.
class WallpaperFavoritesUseCases {
public:
    WallpaperFavoritesUseCases(const WallpaperCatalogProviding& provider,
                               WallpaperFavoritesStoring& store);

    std::vector<std::string> listFavoriteIDs(std::stop_token stop = {}) const;
    SetWallpaperFavoriteResult setFavorite(const std::string& wallpaperID, bool isFavorite,
                                           std::stop_token stop = {}) const;
    // What the failure "The saved wallpaper favorites are invalid or unsafe." asks for: the
    // unreadable list is moved aside (kept) and the favourites start empty.
    void resetFavorites(std::stop_token stop = {}) const;

private:
    const WallpaperCatalogProviding& provider_;
    WallpaperFavoritesStoring& store_;
};

}  // namespace mirel::scene
