/*
 * Decides whether one path lies inside another by bringing both to the same resolved text form and
 * comparing prefixes. An error while resolving either path gives empty text, which counts as not
 * inside.
 */
#include "Mirel/Scene/BackgroundMedia/SceneMediaPackagePaths.h"

#include <string>
#include <system_error>

namespace mirel::scene {

namespace {

// Absolute, normalised, with the symbolic links of its existing part resolved; empty on error.
std::string resolvedText(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return {};
    }
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) {
        return {};
    }
    std::string text = resolved.lexically_normal().string();
    // "/a/b/" and "/a/b" must compare alike; the size test keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool SceneMediaPackagePaths::isDescendant(const std::filesystem::path& location,
                                          const std::filesystem::path& folder) {
    const std::string locationText = resolvedText(location);
    std::string folderText = resolvedText(folder);
    if (locationText.empty() || folderText.empty()) {
        return false;
    }
    // The separator stops "/a/bc" from passing as a descendant of "/a/b". The root already ends in
    // one.
    if (folderText != "/") {
        folderText += '/';
    }
    return locationText.size() > folderText.size() && locationText.starts_with(folderText);
}

}  // namespace mirel::scene
