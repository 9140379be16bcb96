#pragma once

#include <cstdint>

#include "Mirel/Engine/Color.h"

namespace mirel::engine {

// A directional light attached to a node: it shines along the node's -Z axis with parallel rays
// and can cast shadows from an orthographic shadow map fitted around the casters.
struct Light {
    Color color = Color::white();
    // Illuminance in lux-like units of the physically based shading; 1000 matches a sunny
    // studio key light against an environment of intensity 1.
    float intensity = 1000;
    bool castsShadow = false;
    Color shadowColor{0, 0, 0, 0.5f};  // alpha is how dark a full shadow gets
    int shadowMapSize = 2048;          // pixels along each side of the shadow map
    float shadowRadius = 3;            // softening in shadow-map pixels
    int shadowSampleCount = 16;
    float shadowBias = 1;  // in shadow-map depth steps
    // Half height of the orthographic shadow volume; 0 fits it to the casters automatically.
    float orthographicScale = 0;
    // Nodes lit by this light: those whose category mask shares a bit with it.
    std::uint32_t categoryMask = 0xFFFFFFFFu;

    friend bool operator==(const Light&, const Light&) = default;
};

}  // namespace mirel::engine
