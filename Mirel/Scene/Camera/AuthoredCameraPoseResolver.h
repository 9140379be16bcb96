#pragma once

#include <optional>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::scene {

// A single-precision quaternion (w the scalar part), as the renderer's camera node takes it.
struct AuthoredCameraQuaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    friend bool operator==(const AuthoredCameraQuaternion&,
                           const AuthoredCameraQuaternion&) = default;
};

// Where the renderer's camera node stands (world coordinates, scene units) and how it is turned.
struct AuthoredCameraPose {
    float positionX = 0;
    float positionY = 0;
    float positionZ = 0;
    AuthoredCameraQuaternion orientation;

    friend bool operator==(const AuthoredCameraPose&, const AuthoredCameraPose&) = default;
};

// Turns an authored rig into the camera pose; the live canvas and the offline renderer both use
// it so that they always agree. Computed in single precision like the renderer.
namespace AuthoredCameraPoseResolver {

// qz * qy * qx from the angles in degrees (each reduced modulo 360, keeping its sign).
AuthoredCameraQuaternion makeOrientation(const SceneCameraSettings::EulerAngles& degrees);

// Position = pivot + local position turned by the orientation. An override replaces the
// orientation built from the rig's angles; it is normalised (a zero quaternion is the identity).
AuthoredCameraPose resolve(const SceneCameraSettings::Rig& rig,
                           const std::optional<SceneCameraOrientation>& orientationOverride = {});

}  // namespace AuthoredCameraPoseResolver

}  // namespace mirel::scene
