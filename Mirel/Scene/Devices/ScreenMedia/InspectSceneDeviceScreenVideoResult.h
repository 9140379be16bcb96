#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// What the video on one screen slot is: its display size, source range, audio, the stored trim
// normalised against the source and the part of the source that plays.
struct InspectSceneDeviceScreenVideoResult {
    std::string projectID;
    std::int64_t revision = 0;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string mediaAssetID;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    double sourceDurationSeconds = 0;
    double sourceStartSeconds = 0;
    bool hasAudioTrack = false;
    std::optional<SceneVideoTrimRange> trim;
    double effectiveSourceStartSeconds = 0;
    double effectiveSourceEndSeconds = 0;

    friend bool operator==(const InspectSceneDeviceScreenVideoResult&,
                           const InspectSceneDeviceScreenVideoResult&) = default;
    // Keys are the field names; "trim" is left out when absent. Throws JSONDecodingFailure.
    static InspectSceneDeviceScreenVideoResult fromJSON(const JSONValue& value,
                                                        const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
