/*
 * Decides whether a relative path has the exact shape of an imported asset's file. Cheap checks on
 * the whole text come first, then the path is split and each piece is compared with the expected
 * folder, asset ID and extension form. Nothing here touches the file system.
 */
#include "Mirel/Scene/Common/SceneAssetFilePath.h"

#include <cstddef>
#include <vector>

#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

constexpr std::size_t kMaximumAssetRelativePathBytes = 512;
constexpr std::size_t kMaximumAssetExtensionCharacters = 16;

// Empty pieces are kept so that doubled or trailing separators alter the count: "a//b" gives "a",
// "", "b", and an empty text gives one empty piece. The pieces are views into the text and must
// not outlive it.
std::vector<std::string_view> splitAssetPathKeepingEmptyPieces(std::string_view text,
                                                               char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isValidAssetExtension(std::string_view extension) {
    // Length is counted in grapheme clusters, so an accented letter built from two code points
    // counts once. Text that is not well formed yields no count and is rejected.
    const auto characters = support::wellFormedGraphemeClusterCount(extension);
    return characters && *characters >= 1 && *characters <= kMaximumAssetExtensionCharacters &&
           support::consistsOfAlphanumericsOr(extension, "");
}

}  // namespace

bool isAssetFileRelativePath(std::string_view path, std::string_view folder,
                             std::string_view assetID) {
    if (path.size() > kMaximumAssetRelativePathBytes || path.starts_with('/') ||
        path.find('\\') != std::string_view::npos) {
        return false;
    }
    const auto pieces = splitAssetPathKeepingEmptyPieces(path, '/');
    if (pieces.size() != 3 || pieces[0] != kAssetsFolder || pieces[1] != folder) {
        return false;
    }
    const std::string_view fileName = pieces[2];
    if (fileName == "..") {
        return false;
    }
    // Splits at the last dot, so an asset ID may itself contain dots: "a.b.png" gives "a.b" and
    // "png". A name ending in a dot leaves an empty extension, which fails the minimum of one
    // character.
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.substr(0, dot) != assetID) {
        return false;
    }
    return isValidAssetExtension(fileName.substr(dot + 1));
}

}  // namespace mirel::scene
