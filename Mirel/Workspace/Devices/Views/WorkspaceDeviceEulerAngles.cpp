/*
 * Converts device rotations between quaternions and X, Y and Z angles in degrees. The constructor
 * normalises its input first, and `quaternion` builds a unit result from half angles.
 * Opposite-signed quaternions give the same angles, so a round trip may return the negated
 * quaternion, which is the same rotation.
 */
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceEulerAngles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirel::workspace {

namespace {
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
}

WorkspaceDeviceEulerAngles::WorkspaceDeviceEulerAngles(
    const scene::SceneDeviceQuaternion& rotation) {
    double qx = rotation.x, qy = rotation.y, qz = rotation.z, qw = rotation.w;
    const double length = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    // Zero, subnormal, infinite and NaN lengths all fail this test, and dividing by them would
    // spoil the angles.
    if (!std::isnormal(length)) {
        qx = qy = qz = 0;
        qw = 1;
    } else {
        qx /= length;
        qy /= length;
        qz /= length;
        qw /= length;
    }
    x = std::atan2(2 * (qw * qx + qy * qz), 1 - 2 * (qx * qx + qy * qy)) * kDegreesPerRadian;
    // Rounding can push the product just past 1, where `asin` gives NaN.
    y = std::asin(std::clamp(2 * (qw * qy - qx * qz), -1.0, 1.0)) * kDegreesPerRadian;
    z = std::atan2(2 * (qx * qy + qw * qz), 1 - 2 * (qy * qy + qz * qz)) * kDegreesPerRadian;
}

scene::SceneDeviceQuaternion WorkspaceDeviceEulerAngles::quaternion(
    const scene::JSONObject& extensionFields) const {
    // Quaternions use half angles: 90° about X alone gives x and w of about 0.707.
    const double a = x / kDegreesPerRadian / 2, b = y / kDegreesPerRadian / 2,
                 c = z / kDegreesPerRadian / 2;
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b),
                 sc = std::sin(c), cc = std::cos(c);
    scene::SceneDeviceQuaternion result;
    result.x = sa * cb * cc - ca * sb * sc;
    result.y = ca * sb * cc + sa * cb * sc;
    result.z = ca * cb * sc - sa * sb * cc;
    result.w = ca * cb * cc + sa * sb * sc;
    result.extensionFields = extensionFields;
    return result;
}

}  // namespace mirel::workspace
