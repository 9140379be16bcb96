#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to lay out every device of the scene with the given settings.
struct ApplySceneDeviceLayoutIntentRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    SceneDeviceLayoutSettings settings;

    friend bool operator==(const ApplySceneDeviceLayoutIntentRequest&,
                           const ApplySceneDeviceLayoutIntentRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static ApplySceneDeviceLayoutIntentRequest fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
