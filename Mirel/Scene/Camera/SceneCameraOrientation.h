#pragma once

#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// A camera rotation as a quaternion (w the scalar part), converted to and from the rig's Euler
// degrees with the convention qz * qy * qx (the rotation about X applies first).
struct SceneCameraOrientation {
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 1;

    static SceneCameraOrientation identity() { return {}; }
    // Each angle reduced with fmod(a, 360), then qz * qy * qx, normalised.
    static SceneCameraOrientation fromEulerDegrees(const SceneCameraSettings::EulerAngles& angles);
    // X and Z in [-180, 180], Y in [-90, 90].
    SceneCameraSettings::EulerAngles eulerDegrees() const;

    // Divided by its length; a zero (or non-finite length) quaternion becomes the identity.
    SceneCameraOrientation normalized() const;
    SceneCameraOrientation conjugate() const { return {-x, -y, -z, w}; }
    // The Hamilton product *this * other.
    SceneCameraOrientation operator*(const SceneCameraOrientation& other) const;
    // The vector turned by this rotation (q * v * conjugate(q)); the quaternion is used as is.
    SceneCameraSettings::Vector3 rotating(const SceneCameraSettings::Vector3& vector) const;

    friend bool operator==(const SceneCameraOrientation&, const SceneCameraOrientation&) = default;
    static SceneCameraOrientation fromJSON(const JSONValue& value, const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
