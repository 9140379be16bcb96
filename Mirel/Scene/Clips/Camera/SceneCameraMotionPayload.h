#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionKeyframe.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// How a camera clip interpolates orientation: along the shorter arc, or each authored Euler angle
// on its own so that turns of more than half a revolution survive. Absent means shortest arc.
enum class SceneCameraRotationInterpolation { shortestQuaternion, authoredEulerTurns };

// "shortest_quaternion" and "authored_euler_turns", and back.
std::string_view toString(SceneCameraRotationInterpolation interpolation);
std::optional<SceneCameraRotationInterpolation> sceneCameraRotationInterpolationFromString(
    std::string_view text);

// How a camera clip moves: schema 1 a plain curve, 2 a curve with rotation interpolation, 3
// keyframed. Which combinations are allowed is the motion payload validator's business.
struct SceneCameraMotionPayload {
    std::int64_t schemaVersion = 1;
    SceneMotionTiming timing;
    std::optional<SceneCameraRotationInterpolation> rotationInterpolation;
    std::optional<std::vector<SceneCameraMotionKeyframe>> keyframes;
    std::optional<SceneCameraAnimationEasingPreset> easingPreset;
    std::optional<bool> jumpCut;

    friend bool operator==(const SceneCameraMotionPayload&,
                           const SceneCameraMotionPayload&) = default;
    // "schemaVersion" and "timing" required; the others absent when missing or null.
    static SceneCameraMotionPayload fromJSON(const JSONValue& value,
                                             const JSONCodingPath& path = {});
    // The optional members only when present.
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
