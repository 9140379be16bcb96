#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

// A request to change a camera clip's easing, length or jump cut; absent settings stay.
struct UpdateCameraAnimationTimingRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::string clipID;
    std::string targetCameraID;
    std::optional<SceneCameraAnimationEasingPreset> easing;
    std::optional<double> durationSeconds;
    std::optional<bool> jumpCut;

    friend bool operator==(const UpdateCameraAnimationTimingRequest&,
                           const UpdateCameraAnimationTimingRequest&) = default;
    std::size_t hash() const { return toJSON().hash(); }

    // Keys are the field names; an absent optional field is left out and reads as absent when
    // missing; every other key is required. Throws JSONDecodingFailure.
    static UpdateCameraAnimationTimingRequest fromJSON(const JSONValue& value,
                                                       const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
