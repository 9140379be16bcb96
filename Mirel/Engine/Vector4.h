#pragma once

#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

// A homogeneous point or a four-component value (tangents with handedness in w), in single
// precision.
struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    friend bool operator==(const Vector4&, const Vector4&) = default;
    Vector3 xyz() const { return {x, y, z}; }
};

}  // namespace mirel::engine
