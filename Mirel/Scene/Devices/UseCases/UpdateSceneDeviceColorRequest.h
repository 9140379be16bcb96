#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to choose the finish of one instance that must still carry `expectedDeviceID`;
// without a colour the instance returns to the model's default colour.
struct UpdateSceneDeviceColorRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::optional<std::string> colorID;

    friend bool operator==(const UpdateSceneDeviceColorRequest&,
                           const UpdateSceneDeviceColorRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static UpdateSceneDeviceColorRequest fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
