#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// Light the scene with one local image file; the intent of its transaction.
struct ImportSceneEnvironmentImageRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::filesystem::path sourceURL;
    SceneBackgroundMediaPresentation presentation;

    friend bool operator==(const ImportSceneEnvironmentImageRequest&,
                           const ImportSceneEnvironmentImageRequest&) = default;

    // The six field names as keys, all required, "sourceURL" as a file URL.
    // Throws JSONDecodingFailure.
    static ImportSceneEnvironmentImageRequest fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

struct ImportSceneEnvironmentImageResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    // The environment image settings now in the document.
    SceneBackgroundMediaSettings settings;
    std::int64_t importedByteCount = 0;
    std::string sha256;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const ImportSceneEnvironmentImageResult&,
                           const ImportSceneEnvironmentImageResult&) = default;

    // A missing or null "requestID" is read from the older "operationID"; missing or null
    // "warnings" read as empty. Throws JSONDecodingFailure.
    static ImportSceneEnvironmentImageResult fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
