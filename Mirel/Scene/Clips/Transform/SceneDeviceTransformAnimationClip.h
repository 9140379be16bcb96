#pragma once

#include <string>

#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// Moves one device instance from one placement to another over a range of the timeline.
// Keys the record does not define survive in the stored record's raw JSON, not here.
struct SceneDeviceTransformAnimationClip {
    static constexpr const char* kKind = "device_transform";

    std::string id;
    std::string targetInstanceID;
    std::string name;
    double startTimeSeconds = 0;
    double endTimeSeconds = 0;
    SceneDeviceTransform startTransform;
    SceneDeviceTransform endTransform;
    SceneMotionTiming timing;

    friend bool operator==(const SceneDeviceTransformAnimationClip&,
                           const SceneDeviceTransformAnimationClip&) = default;
    // Every key required; another kind or version is data corrupted at "schemaVersion".
    // Throws JSONDecodingFailure.
    static SceneDeviceTransformAnimationClip fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
