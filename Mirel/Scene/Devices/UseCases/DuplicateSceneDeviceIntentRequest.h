#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to copy one instance whole; without a transform the copy stands where the source
// stands.
struct DuplicateSceneDeviceIntentRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string sourceInstanceID;
    std::optional<SceneDeviceTransform> transform;

    friend bool operator==(const DuplicateSceneDeviceIntentRequest&,
                           const DuplicateSceneDeviceIntentRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static DuplicateSceneDeviceIntentRequest fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
