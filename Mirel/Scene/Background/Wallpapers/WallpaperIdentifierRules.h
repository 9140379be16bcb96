#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::scene {

// Text rules shared by the wallpaper catalog, its use cases and the favourites store.
// Characters are extended grapheme clusters.
namespace WallpaperIdentifierRules {

inline constexpr std::size_t kMaximumIDCharacters = 200;
inline constexpr std::size_t kMaximumBytes = 2048;
inline constexpr std::size_t kMaximumFavorites = 180;

// Not empty; at most 200 characters and 2048 UTF-8 bytes; no control or format character; every
// scalar a lower-case letter or decimal digit (any script), "-", "." or "_".
bool isSafeID(std::string_view text);
// At most 180 entries, no duplicates, every entry a safe identifier.
bool isValidFavoritesList(const std::vector<std::string>& ids);

}  // namespace WallpaperIdentifierRules

}  // namespace mirel::scene
