#pragma once

#include "Mirel/Engine/Matrix4.h"

namespace mirel::engine {

// What view-dependent node placement needs of the camera drawing a frame: its world transform
// (billboards face it) and vertical field of view (constant-size overlays scale with it).
struct PointOfView {
    Matrix4 worldTransform;
    float fieldOfViewDegrees = 60;
};

}  // namespace mirel::engine
