#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to put one more catalog device into the scene. Without a transform the new
// instance stands where the last device of the scene stands; with `layout` (the editor's layout
// choice) and no transform, every device of the scene, the new one last, is laid out by it in the
// same change, so the new device lands beside the others.
struct AddSceneDeviceIntentRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;
    std::optional<SceneDeviceTransform> transform;
    // Not part of the JSON form: the editor's own choice, which agents do not send.
    std::optional<SceneDeviceLayoutSettings> layout;

    friend bool operator==(const AddSceneDeviceIntentRequest&,
                           const AddSceneDeviceIntentRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static AddSceneDeviceIntentRequest fromJSON(const JSONValue& value,
                                                const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
