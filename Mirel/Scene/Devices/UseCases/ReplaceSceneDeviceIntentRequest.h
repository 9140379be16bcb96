#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to swap the catalog model of one instance, which keeps its identifier and place.
struct ReplaceSceneDeviceIntentRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string targetInstanceID;
    std::string deviceID;
    std::optional<std::string> variantID;
    std::optional<std::string> colorID;

    friend bool operator==(const ReplaceSceneDeviceIntentRequest&,
                           const ReplaceSceneDeviceIntentRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static ReplaceSceneDeviceIntentRequest fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
