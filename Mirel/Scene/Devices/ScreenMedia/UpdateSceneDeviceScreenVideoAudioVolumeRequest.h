#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to set how loud the video the caller saw on one screen slot plays, 0 to 1.
struct UpdateSceneDeviceScreenVideoAudioVolumeRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string expectedMediaAssetID;
    double volume = 0;

    friend bool operator==(const UpdateSceneDeviceScreenVideoAudioVolumeRequest&,
                           const UpdateSceneDeviceScreenVideoAudioVolumeRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenVideoAudioVolumeRequest fromJSON(const JSONValue& value,
                                                                   const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
