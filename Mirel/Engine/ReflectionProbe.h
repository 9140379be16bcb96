#pragma once

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/LightingEnvironment.h"

namespace mirel::engine {

// A local reflection probe attached to a node: inside `extent` (a box in the node's space)
// specular reflections come from the probe's own environment instead of the scene's, and with
// `parallaxCorrection` the reflected direction is corrected against the box so reflections of
// nearby walls line up.
struct ReflectionProbe {
    LightingEnvironment environment;
    Box extent = Box::fromCorners({-1, -1, -1}, {1, 1, 1});
    bool parallaxCorrection = true;
    float intensity = 1;

    friend bool operator==(const ReflectionProbe&, const ReflectionProbe&) = default;
};

}  // namespace mirel::engine
