#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceMutationResult.h"

namespace mirel::scene {

// The commit of a screen video's trim and the canonical range stored (nothing: the whole video).
struct UpdateSceneDeviceScreenVideoTrimResult {
    SceneDeviceMutationResult mutation;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string mediaAssetID;
    std::optional<SceneVideoTrimRange> trim;

    friend bool operator==(const UpdateSceneDeviceScreenVideoTrimResult&,
                           const UpdateSceneDeviceScreenVideoTrimResult&) = default;
    // Keys are the field names; "trim" is left out when absent and may be missing; every other
    // key is required. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenVideoTrimResult fromJSON(const JSONValue& value,
                                                           const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
