/*
 * Changes the field of view and moves the camera along its local z to compensate, handing back the
 * settings as they were when no usable ratio exists.
 */
#include "Mirel/Scene/Camera/SceneCameraFramingProjection.h"

#include <cmath>
#include <numbers>

namespace mirel::scene::SceneCameraFramingProjection {

SceneCameraSettings changingFieldOfView(const SceneCameraSettings& settings,
                                        double fieldOfViewDegrees) {
    const double current = settings.fieldOfViewDegrees;
    if (!std::isfinite(fieldOfViewDegrees) || !(fieldOfViewDegrees > 0) ||
        !std::isfinite(current) || !(current > 0)) {
        return settings;
    }
    // Dividing by 360 halves the angle and converts it to radians at once. From 90 to 60 degrees
    // the ratio is about 1.73, so z 10 becomes 17.3.
    const double ratio = std::tan(current * std::numbers::pi / 360) /
                         std::tan(fieldOfViewDegrees * std::numbers::pi / 360);
    // An angle such as 200 has a negative half-angle tangent, which would flip the camera to the
    // other side.
    if (!std::isfinite(ratio) || !(ratio > 0)) {
        return settings;
    }
    SceneCameraSettings result = settings;
    double z = ratio * settings.rig.cameraLocalPosition.z;
    if (z <= -10000) {
        z = -10000;
    } else if (z > 10000) {
        z = 10000;
    }
    result.rig.cameraLocalPosition.z = z;
    result.fieldOfViewDegrees = fieldOfViewDegrees;
    return result;
}

}  // namespace mirel::scene::SceneCameraFramingProjection
