#pragma once

#include "Mirel/Engine/CameraEffects.h"
#include "Mirel/Engine/Matrix4.h"

namespace mirel::engine {

// A perspective camera attached to a node; it looks down the node's -Z axis with +Y up. The
// field of view is vertical. With `automaticallyAdjustsZRange` the renderer (and projection)
// fit near and far to the scene's visible bounds every frame instead of `zNear`/`zFar`.
struct Camera {
    float fieldOfViewDegrees = 60;
    float zNear = 1;
    float zFar = 100;
    bool automaticallyAdjustsZRange = false;
    CameraEffects effects;

    friend bool operator==(const Camera&, const Camera&) = default;

    Matrix4 projectionMatrix(float aspect, float nearPlane, float farPlane) const;
    // The focal length in millimetres that gives the field of view on the effects' sensor.
    float focalLength() const;
};

}  // namespace mirel::engine
