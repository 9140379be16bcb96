#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to set one static articulation value of an instance that must still carry
// `expectedDeviceID`; the value is in the articulation's unit (radians or metres).
struct UpdateSceneDeviceArticulationRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string articulationID;
    double value = 0;

    friend bool operator==(const UpdateSceneDeviceArticulationRequest&,
                           const UpdateSceneDeviceArticulationRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static UpdateSceneDeviceArticulationRequest fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
