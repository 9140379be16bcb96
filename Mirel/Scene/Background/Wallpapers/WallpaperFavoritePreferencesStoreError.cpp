/*
 * Gives each failure kind a fixed string literal, so what() allocates nothing and can keep its
 * noexcept promise.
 */
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritePreferencesStoreError.h"

namespace mirel::scene {

const char* WallpaperFavoritePreferencesStoreError::what() const noexcept {
    switch (kind) {
        case Kind::invalidValue:
            return "wallpaper favorites: invalid value";
        case Kind::unavailable:
            return "wallpaper favorites: unavailable";
        case Kind::busy:
            return "wallpaper favorites: busy";
        case Kind::commitOutcomeUnknown:
            return "wallpaper favorites: commit outcome unknown";
    }
    // Reached only if kind holds a value outside the enumerators, which a cast can produce.
    return "wallpaper favorites";
}

}  // namespace mirel::scene
