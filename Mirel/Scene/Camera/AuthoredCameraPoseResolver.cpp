/*
 * Builds a camera orientation from either an override quaternion or the rig's three angles, then
 * uses it to swing the local camera position around the pivot. The same quaternion becomes the
 * pose's orientation, so position and view direction turn together.
 */
#include "Mirel/Scene/Camera/AuthoredCameraPoseResolver.h"

#include <cmath>
#include <numbers>

namespace mirel::scene::AuthoredCameraPoseResolver {

namespace {

using CameraQuaternion = AuthoredCameraQuaternion;

// Hamilton product. The order matters: as a rotation, the result applies b first and then a.
CameraQuaternion product(const CameraQuaternion& a, const CameraQuaternion& b) {
    return {
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
        a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
    };
}

float halfAngle(double degrees) {
    // The reduction is done in double before narrowing, so large angles keep their precision: 725
    // degrees becomes 5. The half is there because a quaternion holds the sine and cosine of half
    // the angle.
    const auto radians = static_cast<float>(std::fmod(degrees, 360.0) * std::numbers::pi / 180.0);
    return radians * 0.5f;
}

CameraQuaternion normalizedOverride(const SceneCameraOrientation& orientation) {
    const CameraQuaternion q{static_cast<float>(orientation.x), static_cast<float>(orientation.y),
                             static_cast<float>(orientation.z), static_cast<float>(orientation.w)};
    const float squaredLength = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Dividing by a zero length would give NaN, so the default quaternion (w = 1) stands in. The
    // test is on the float square, so components tiny enough to underflow land here too.
    if (squaredLength == 0.0f) {
        return {};
    }
    const float length = std::sqrt(squaredLength);
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace

AuthoredCameraQuaternion makeOrientation(const SceneCameraSettings::EulerAngles& degrees) {
    const float hx = halfAngle(degrees.x);
    const float hy = halfAngle(degrees.y);
    const float hz = halfAngle(degrees.z);
    const CameraQuaternion qx{std::sin(hx), 0, 0, std::cos(hx)};
    const CameraQuaternion qy{0, std::sin(hy), 0, std::cos(hy)};
    const CameraQuaternion qz{0, 0, std::sin(hz), std::cos(hz)};
    // Turns about x first, then y, then z; swapping factors changes the orientation whenever more
    // than one angle is in play.
    return product(product(qz, qy), qx);
}

AuthoredCameraPose resolve(const SceneCameraSettings::Rig& rig,
                           const std::optional<SceneCameraOrientation>& orientationOverride) {
    const CameraQuaternion q = orientationOverride ? normalizedOverride(*orientationOverride)
                                                   : makeOrientation(rig.orbitRotationDegrees);
    // The position travels as a quaternion with scalar part 0, so that q * local * conjugate
    // rotates it.
    const CameraQuaternion local{static_cast<float>(rig.cameraLocalPosition.x),
                                 static_cast<float>(rig.cameraLocalPosition.y),
                                 static_cast<float>(rig.cameraLocalPosition.z), 0};
    // The conjugate equals the inverse just for a unit quaternion, which is why an override is
    // normalised first. With 90 degrees about y, local (0, 0, 5) turns to about (5, 0, 0), and a
    // pivot of (1, 2, 3) puts the camera near (6, 2, 3).
    const CameraQuaternion conjugate{-q.x, -q.y, -q.z, q.w};
    const CameraQuaternion turned = product(product(q, local), conjugate);
    AuthoredCameraPose pose;
    pose.positionX = static_cast<float>(rig.pivot.x) + turned.x;
    pose.positionY = static_cast<float>(rig.pivot.y) + turned.y;
    pose.positionZ = static_cast<float>(rig.pivot.z) + turned.z;
    pose.orientation = q;
    return pose;
}

}  // namespace mirel::scene::AuthoredCameraPoseResolver
