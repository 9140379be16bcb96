#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// New settings for the project's active camera.
struct UpdateAuthoredCameraRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneCameraSettings settings;

    friend bool operator==(const UpdateAuthoredCameraRequest&,
                           const UpdateAuthoredCameraRequest&) = default;
    // Hash of the JSON text.
    std::size_t hash() const;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static UpdateAuthoredCameraRequest fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Puts the active camera back to the workspace default, keeping its identity and name.
struct ResetAuthoredCameraRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
};

// Switches focus blur in the active camera and in every camera clip state.
struct SetCameraFocusBlurEnabledRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    bool enabled = false;
};

}  // namespace mirel::scene
