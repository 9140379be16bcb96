#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to choose how the media the caller saw on one screen slot fills the screen.
struct UpdateSceneDeviceScreenContentModeRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string instanceID;
    std::string expectedDeviceID;
    std::string screenSlotID;
    std::string expectedMediaAssetID;
    SceneBackgroundMediaContentMode contentMode;

    friend bool operator==(const UpdateSceneDeviceScreenContentModeRequest&,
                           const UpdateSceneDeviceScreenContentModeRequest&) = default;

    // Keys are the field names; an absent optional field is left out and may be missing or null
    // when read; unknown keys are ignored. Throws JSONDecodingFailure.
    static UpdateSceneDeviceScreenContentModeRequest fromJSON(const JSONValue& value,
                                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
