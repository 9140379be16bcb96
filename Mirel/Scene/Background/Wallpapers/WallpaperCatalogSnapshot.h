#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The credit shown for a wallpaper category; the link is present with its label or not at all.
struct WallpaperAttribution {
    std::string message;
    std::optional<std::string> linkLabel;
    std::optional<std::string> linkURL;
    friend bool operator==(const WallpaperAttribution&, const WallpaperAttribution&) = default;
    // The field names as keys in this order; optional members left out when absent and
    // required otherwise. Throws JSONDecodingFailure.
    static WallpaperAttribution fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct WallpaperCategorySummary {
    std::string id;
    std::string title;
    // 0 to 8; the categories' orders are exactly 0 ... count - 1.
    std::int64_t displayOrder = 0;
    // 1 to 180, the number of wallpapers in the category.
    std::int64_t wallpaperCount = 0;
    std::optional<WallpaperAttribution> attribution;
    friend bool operator==(const WallpaperCategorySummary&,
                           const WallpaperCategorySummary&) = default;
    // The field names as keys in this order; optional members left out when absent and
    // required otherwise. Throws JSONDecodingFailure.
    static WallpaperCategorySummary fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct WallpaperSummary {
    std::string id;
    std::string categoryID;
    std::string title;
    // 0 to 179; within a category exactly 0 ... wallpaperCount - 1.
    std::int64_t displayOrder = 0;
    friend bool operator==(const WallpaperSummary&, const WallpaperSummary&) = default;
    // The field names as keys in this order; optional members left out when absent and
    // required otherwise. Throws JSONDecodingFailure.
    static WallpaperSummary fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The bundled wallpaper catalog as the use cases see it.
struct WallpaperCatalogSnapshot {
    std::vector<WallpaperCategorySummary> categories;
    std::vector<WallpaperSummary> wallpapers;
    friend bool operator==(const WallpaperCatalogSnapshot&,
                           const WallpaperCatalogSnapshot&) = default;
};

// One wallpaper's files: the full image to import and the image its preview shows.
struct WallpaperAssetDescriptor {
    WallpaperSummary summary;
    std::filesystem::path sourceURL;
    std::filesystem::path previewURL;
    friend bool operator==(const WallpaperAssetDescriptor&,
                           const WallpaperAssetDescriptor&) = default;
};

struct WallpaperPreviewAssetDescriptor {
    std::string wallpaperID;
    std::filesystem::path previewURL;
    friend bool operator==(const WallpaperPreviewAssetDescriptor&,
                           const WallpaperPreviewAssetDescriptor&) = default;
};

}  // namespace mirel::scene
