#pragma once

#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

// A half-line from `origin` along `direction` (not necessarily unit length; a hit's parameter t
// counts in multiples of the direction).
struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, -1};

    Vector3 at(float t) const { return origin + direction * t; }
};

}  // namespace mirel::engine
