#pragma once

#include <string>
#include <string_view>

namespace mirel::catalog {

// The text with case, diacritics and character width folded away, independent of the user's
// language (the fixed POSIX locale): "Éclair" and "ＥＣＬＡＩＲ" both fold to "eclair". Used for
// catalog search and ordering. Ill-formed UTF-8 comes back unchanged.
std::string foldedCatalogText(std::string_view text);

// Whether `folded` contains `foldedQuery` (both already folded).
inline bool foldedContains(std::string_view folded, std::string_view foldedQuery) {
    return folded.find(foldedQuery) != std::string_view::npos;
}

}  // namespace mirel::catalog
