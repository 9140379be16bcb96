/*
 * Decides which wallpaper identifiers and favourites lists are acceptable; the list check applies
 * the identifier check to its entries and stops at the first failure.
 */
#include "Mirel/Scene/Background/Wallpapers/WallpaperIdentifierRules.h"

#include <unicode/uchar.h>

#include <set>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::WallpaperIdentifierRules {

bool isSafeID(std::string_view text) {
    // The byte limit comes first, so an oversized text is refused before it is decoded.
    if (text.empty() || text.size() > kMaximumBytes) {
        return false;
    }
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    if (!scalars || support::containsControlOrFormatCharacter(text) ||
        support::graphemeClusterCount(text) > kMaximumIDCharacters) {
        return false;
    }
    for (const char32_t scalar : *scalars) {
        const auto code = static_cast<UChar32>(scalar);
        // Every scalar must pass by itself: a precomposed é does, but e followed by U+0301 fails
        // on the combining mark.
        if (!(u_isULowercase(code) || u_charType(code) == U_DECIMAL_DIGIT_NUMBER ||
              scalar == U'-' || scalar == U'.' || scalar == U'_')) {
            return false;
        }
    }
    return true;
}

bool isValidFavoritesList(const std::vector<std::string>& ids) {
    if (ids.size() > kMaximumFavorites) {
        return false;
    }
    // The views point into ids, which must stay unchanged while the set is used.
    std::set<std::string_view> seen;
    for (const std::string& id : ids) {
        if (!isSafeID(id) || !seen.insert(id).second) {
            return false;
        }
    }
    return true;
}

}  // namespace mirel::scene::WallpaperIdentifierRules
