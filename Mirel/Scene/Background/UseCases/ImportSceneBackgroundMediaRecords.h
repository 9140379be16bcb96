#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneProjectMediaDestination.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Import one local image or video as the background or the environment image; the intent of the
// plain media import's transaction.
struct ImportSceneBackgroundMediaRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::filesystem::path sourceURL;
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background;
    SceneBackgroundMediaKind kind = SceneBackgroundMediaKind::image;
    SceneBackgroundMediaOrigin origin = SceneBackgroundMediaOrigin::importedFile;
    SceneBackgroundMediaPresentation presentation;
    std::optional<SceneBackgroundVideoPlayback> videoPlayback;

    friend bool operator==(const ImportSceneBackgroundMediaRequest&,
                           const ImportSceneBackgroundMediaRequest&) = default;

    // The field names as keys in this order, "sourceURL" as a file URL, "videoPlayback" left out
    // when absent; every other key required. Throws JSONDecodingFailure.
    static ImportSceneBackgroundMediaRequest fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// The outcome of a media import, stored in its receipt and replayed for a repeated request.
struct ImportSceneBackgroundMediaResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    SceneBackgroundMediaSettings settings;
    SceneProjectMediaDestination destination = SceneProjectMediaDestination::background;
    std::int64_t importedByteCount = 0;
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ImportSceneBackgroundMediaResult&,
                           const ImportSceneBackgroundMediaResult&) = default;

    // A missing or null "requestID" is read from the older "operationID"; missing or null
    // "warnings" read as empty. Writing always uses "requestID". Throws JSONDecodingFailure.
    static ImportSceneBackgroundMediaResult fromJSON(const JSONValue& value,
                                                     const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
