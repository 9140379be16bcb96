#pragma once

#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"

namespace mirel::catalog {

struct BundledWallpaperCatalogEntry {
    scene::WallpaperSummary summary;
    std::filesystem::path imageURL;
};

// The scanned wallpapers: the snapshot the use cases read and each wallpaper's image file.
struct BundledWallpaperCatalog {
    scene::WallpaperCatalogSnapshot snapshot;
    std::map<std::string, BundledWallpaperCatalogEntry, std::less<>> entriesByID;
};

// Finds the shipped wallpapers under "<resources>/Wallpapers/Images/<category>/" (JPEG files
// directly inside each category folder of the built-in table), derives every identifier, title and
// order from the file names and checks the result against the catalog contract.
namespace BundledWallpaperCatalogScanner {

inline constexpr std::string_view kIdentifierPrefix = "velomarquist-backgrounds.1-0-0.";

// Throws the wallpaper integrity failure (ProjectOperationFailure) or support::OperationCancelled.
BundledWallpaperCatalog scan(const std::filesystem::path& resourcesRoot, std::stop_token stop = {});
// Lower-cased; every run of scalars outside a-z, 0-9, "-", "." and "_" becomes one "-"; "-"
// trimmed from both ends.
std::string normalized(std::string_view fileName);
// The stem split at "-" and "_", each piece capitalised ("ipad" and "macos" keep their brand
// spelling), joined with spaces.
std::string displayTitle(const std::filesystem::path& image);

}  // namespace BundledWallpaperCatalogScanner

}  // namespace mirel::catalog
