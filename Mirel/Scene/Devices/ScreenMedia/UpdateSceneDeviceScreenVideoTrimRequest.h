#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to set, or with no range remove, the part of the source that the video the caller
// saw on one screen slot plays.
struct UpdateSceneDeviceScreenVideoTrimRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string expectedMediaAssetID;
    // Source seconds as the user chose them; nothing plays the whole video.
    std::optional<SceneVideoTrimRange> trim;

    friend bool operator==(const UpdateSceneDeviceScreenVideoTrimRequest&,
                           const UpdateSceneDeviceScreenVideoTrimRequest&) = default;

    // Keys are the field names; "trim" is left out when absent and may be missing; every other
    // key is required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenVideoTrimRequest fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
