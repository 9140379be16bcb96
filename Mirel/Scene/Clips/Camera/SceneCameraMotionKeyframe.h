#pragma once

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// One inner state of a keyframed camera clip: where in the clip it sits (fraction of the clip's
// length), the camera and labels there, and the curve that leads into it.
struct SceneCameraMotionKeyframe {
    double relativeTime = 0;
    SceneCameraSettings settings;
    SceneDirectionalLabelPosition labelsPosition;
    SceneMotionTiming timing;

    friend bool operator==(const SceneCameraMotionKeyframe&,
                           const SceneCameraMotionKeyframe&) = default;
    // "relativeTime", "settings", "labelsPosition", "timing", all required.
    static SceneCameraMotionKeyframe fromJSON(const JSONValue& value,
                                              const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
