#pragma once

#include <string>

#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::scene {

// The commit of a cleared screen slot and which media it cleared.
struct ClearSceneDeviceScreenMediaResult {
    SceneDeviceMutationResult mutation;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string clearedMediaAssetID;

    friend bool operator==(const ClearSceneDeviceScreenMediaResult&,
                           const ClearSceneDeviceScreenMediaResult&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static ClearSceneDeviceScreenMediaResult fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
