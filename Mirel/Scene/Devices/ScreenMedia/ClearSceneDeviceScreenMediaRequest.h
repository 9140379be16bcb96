#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to remove the image or video that one screen slot shows, provided it still shows
// the asset the caller saw.
struct ClearSceneDeviceScreenMediaRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string expectedMediaAssetID;

    friend bool operator==(const ClearSceneDeviceScreenMediaRequest&,
                           const ClearSceneDeviceScreenMediaRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static ClearSceneDeviceScreenMediaRequest fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
