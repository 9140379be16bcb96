#pragma once

#include <string>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The new camera state at one end of one camera clip. Whether the clip exists, targets the camera
// and whether the settings are valid is decided when the update is applied.
struct SceneCameraAnimationEndpointUpdate {
    std::string clipID;
    std::string targetCameraID;
    SceneCameraAnimationEndpoint endpoint = SceneCameraAnimationEndpoint::start;
    SceneCameraSettings settings;

    friend bool operator==(const SceneCameraAnimationEndpointUpdate&,
                           const SceneCameraAnimationEndpointUpdate&) = default;

    // "clipID", "targetCameraID", "endpoint" ("start"/"end") and "settings", all required; other
    // keys are ignored. Throws JSONDecodingFailure.
    static SceneCameraAnimationEndpointUpdate fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
