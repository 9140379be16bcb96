#pragma once

#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::scene {

namespace SceneCameraFramingProjection {

// The settings with a new field of view and the camera distance rescaled so that the framing stays
// the same (local z multiplied by tan(old / 2) / tan(new / 2), clamped to -10000...10000). When
// either angle is not finite and positive, the settings come back unchanged. The new angle is not
// range checked here; the validator checks it on save.
SceneCameraSettings changingFieldOfView(const SceneCameraSettings& settings,
                                        double fieldOfViewDegrees);

}  // namespace SceneCameraFramingProjection

}  // namespace mirel::scene
