#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneDeviceScreenOrientation.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to choose how one screen slot's orientation is decided: from the media, or fixed.
struct UpdateSceneDeviceScreenOrientationRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    SceneDeviceScreenOrientationPolicy orientation;

    friend bool operator==(const UpdateSceneDeviceScreenOrientationRequest&,
                           const UpdateSceneDeviceScreenOrientationRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenOrientationRequest fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
