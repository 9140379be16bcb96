#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One inner point of an articulation clip: the value reached at a fraction of the clip, and the
// curve of the segment that ends there.
struct SceneDeviceArticulationKeyframe {
    double relativeTime = 0;
    double value = 0;
    SceneMotionTiming timing;

    friend bool operator==(const SceneDeviceArticulationKeyframe&,
                           const SceneDeviceArticulationKeyframe&) = default;
    static SceneDeviceArticulationKeyframe fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Moves one articulation of one device instance (radians or metres, by the articulation's kind)
// over a range of the timeline, along one curve or through keyframes.
struct SceneDeviceArticulationAnimationClip {
    static constexpr const char* kKind = "device_articulation";

    std::string id;
    std::string targetInstanceID;
    std::string articulationID;
    std::string name;
    double startTimeSeconds = 0;
    double endTimeSeconds = 0;
    double startValue = 0;
    double endValue = 0;
    SceneMotionTiming timing;
    std::optional<std::vector<SceneDeviceArticulationKeyframe>> keyframes;

    friend bool operator==(const SceneDeviceArticulationAnimationClip&,
                           const SceneDeviceArticulationAnimationClip&) = default;
    // Every key but "keyframes" required (missing or null keyframes read as none); another kind
    // or version is data corrupted at "schemaVersion". Throws JSONDecodingFailure.
    static SceneDeviceArticulationAnimationClip fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path = {});
    // Writes "keyframes": null when there are none.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
