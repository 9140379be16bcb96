/*
 * Derives the projection and the focal length from the vertical field of view.
 */
#include "Mirel/Engine/Camera.h"

#include <cmath>

namespace mirel::engine {

Matrix4 Camera::projectionMatrix(float aspect, float nearPlane, float farPlane) const {
    return Matrix4::perspective(fieldOfViewDegrees, aspect, nearPlane, farPlane);
}

float Camera::focalLength() const {
    // Dividing by 360 halves the angle and converts it to radians: 60 degrees and a 24 mm sensor
    // give about 20.8 mm.
    const float halfAngle = fieldOfViewDegrees * 3.14159265358979f / 360.0f;
    return effects.sensorHeight * 0.5f / std::tan(halfAngle);
}

}  // namespace mirel::engine
