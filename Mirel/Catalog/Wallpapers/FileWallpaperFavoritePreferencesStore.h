#pragma once

#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesStoring.h"

namespace mirel::catalog {

// The per-user wallpaper favourites: "<application support>/Settings/wallpaper-favorites.json",
// {"formatVersion": 1, "wallpaperIDs": [...]}, a private 0600 file replaced atomically under an
// exclusive advisory lock on ".wallpaper-favorites.lock" beside it (polled every 10 ms for at most
// 5 s), so several windows and processes can share it. Calls on one store are serialised.
//
// Linux has no user-defaults domain to migrate from, so an absent file reads as an empty list.
// An unreadable file fails every call with `invalidValue` until `resetFavoriteWallpapers` moves it
// aside as "wallpaper-favorites.unreadable-<UTC time>-<id>.json" (kept for inspection).
class FileWallpaperFavoritePreferencesStore final : public scene::WallpaperFavoritesStoring {
public:
    static constexpr std::size_t kMaximumFileBytes = 524'288;

    // The default favourites file (computed, nothing created).
    static std::filesystem::path defaultFileURL();

    // `fileURL` must be the default location for the store to read or write a file.
    explicit FileWallpaperFavoritePreferencesStore(
        std::filesystem::path fileURL = defaultFileURL());

    std::vector<std::string> loadFavoriteWallpaperIDs(std::stop_token stop = {}) override;
    std::vector<std::string> setFavoriteWallpaper(
        const std::string& id, bool isFavorite, const std::vector<std::string>& orderedAvailableIDs,
        std::stop_token stop = {}) override;
    void resetFavoriteWallpapers(std::stop_token stop = {}) override;

private:
    std::filesystem::path fileURL_;
    std::filesystem::path lockURL_;
    std::mutex mutex_;
};

}  // namespace mirel::catalog
