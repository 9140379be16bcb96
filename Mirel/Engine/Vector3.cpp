/*
 * Holds the Vector3 operations that need the standard math and algorithm headers.
 */
#include "Mirel/Engine/Vector3.h"

#include <algorithm>
#include <cmath>

namespace mirel::engine {

float Vector3::length() const {
    return std::sqrt(lengthSquared());
}

Vector3 Vector3::normalized() const {
    const float l = length();
    // A vector whose squared length underflows, such as (1e-30, 0, 0), also becomes zero, as does
    // one with a NaN length.
    return l > 0 ? *this / l : Vector3{};
}

bool Vector3::isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

Vector3 min(Vector3 a, Vector3 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
}

Vector3 max(Vector3 a, Vector3 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
}

}  // namespace mirel::engine
