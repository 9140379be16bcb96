#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Which screen video to inspect, and what the caller last saw there.
struct InspectSceneDeviceScreenVideoRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string expectedMediaAssetID;

    friend bool operator==(const InspectSceneDeviceScreenVideoRequest&,
                           const InspectSceneDeviceScreenVideoRequest&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static InspectSceneDeviceScreenVideoRequest fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
