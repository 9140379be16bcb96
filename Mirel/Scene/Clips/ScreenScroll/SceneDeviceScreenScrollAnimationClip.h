#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One inner point of a screen-scroll clip: the progress reached at a fraction of the clip, and the
// curve of the segment that ends there.
struct SceneDeviceScreenScrollKeyframe {
    double relativeTime = 0;
    double verticalProgress = 0;
    SceneMotionTiming timing;

    friend bool operator==(const SceneDeviceScreenScrollKeyframe&,
                           const SceneDeviceScreenScrollKeyframe&) = default;
    static SceneDeviceScreenScrollKeyframe fromJSON(const JSONValue& value,
                                                    const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

// Scrolls the media of one screen of one device instance vertically (0 top edge, 1 bottom edge)
// over a range of the timeline, along one curve or through keyframes.
struct SceneDeviceScreenScrollAnimationClip {
    static constexpr const char* kKind = "device_screen_scroll";

    std::string id;
    std::string targetInstanceID;
    std::string screenSlotID;
    std::string name;
    double startTimeSeconds = 0;
    double endTimeSeconds = 0;
    double startVerticalProgress = 0;
    double endVerticalProgress = 0;
    SceneMotionTiming timing;
    std::optional<std::vector<SceneDeviceScreenScrollKeyframe>> keyframes;

    friend bool operator==(const SceneDeviceScreenScrollAnimationClip&,
                           const SceneDeviceScreenScrollAnimationClip&) = default;
    // Every key but "keyframes" required (missing or null keyframes read as none); another kind
    // or version is data corrupted at "schemaVersion". Throws JSONDecodingFailure.
    static SceneDeviceScreenScrollAnimationClip fromJSON(const JSONValue& value,
                                                         const JSONCodingPath& path = {});
    // Writes "keyframes": null when there are none.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
