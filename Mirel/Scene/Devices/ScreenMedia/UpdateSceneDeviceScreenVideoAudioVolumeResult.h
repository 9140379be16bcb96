#pragma once

#include <string>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::scene {

// The commit of a screen video's audio volume and the normalised volume stored.
struct UpdateSceneDeviceScreenVideoAudioVolumeResult {
    SceneDeviceMutationResult mutation;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string mediaAssetID;
    double volume = 1;

    friend bool operator==(const UpdateSceneDeviceScreenVideoAudioVolumeResult&,
                           const UpdateSceneDeviceScreenVideoAudioVolumeResult&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenVideoAudioVolumeResult fromJSON(const JSONValue& value,
                                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
