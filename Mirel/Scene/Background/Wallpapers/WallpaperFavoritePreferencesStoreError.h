#pragma once

#include <exception>

namespace mirel::scene {

// The one error the wallpaper favourites store throws besides cancellation.
class WallpaperFavoritePreferencesStoreError : public std::exception {
public:
    enum class Kind {
        // Stored or supplied data breaks a rule (format, list rules, ownership, permissions, an
        // identifier outside the available list).
        invalidValue,
        // The file system refused an operation, or the store's locations are not the expected ones.
        unavailable,
        // Another writer held the lock for the whole waiting time.
        busy,
        // The new file was renamed into place but the folder could not be flushed.
        commitOutcomeUnknown,
    };

    explicit WallpaperFavoritePreferencesStoreError(Kind kind) : kind(kind) {}

    Kind kind;
    const char* what() const noexcept override;
};

}  // namespace mirel::scene
