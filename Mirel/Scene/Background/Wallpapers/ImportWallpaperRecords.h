#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Make one bundled wallpaper the project's background image; the intent of its transaction.
struct ImportWallpaperRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string wallpaperID;

    friend bool operator==(const ImportWallpaperRequest&, const ImportWallpaperRequest&) = default;

    // The field names as keys, all required. Throws JSONDecodingFailure.
    static ImportWallpaperRequest fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct ImportWallpaperResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    std::string wallpaperID;
    SceneBackgroundMediaSettings settings;
    std::int64_t importedByteCount = 0;
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ImportWallpaperResult&, const ImportWallpaperResult&) = default;

    // "wallpaperID" is required. The older stored form keeps every other field in a "mediaImport"
    // object (a background media import result, whose destination is dropped); the flat form
    // reads them from the top level, "warnings" empty when missing. Writing is always flat.
    // Throws JSONDecodingFailure.
    static ImportWallpaperResult fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
