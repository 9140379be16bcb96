#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to delete one instance with its animation clips.
struct RemoveSceneDeviceRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;

    friend bool operator==(const RemoveSceneDeviceRequest&,
                           const RemoveSceneDeviceRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static RemoveSceneDeviceRequest fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
