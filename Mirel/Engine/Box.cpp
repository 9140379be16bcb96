/*
 * Implements an axis-aligned box whose empty state is stored as inverted corners, so the
 * operations that grow, measure, transform or intersect it test for emptiness first. Transforming
 * regrows a new box from the eight moved corners, which keeps it axis-aligned but can make it
 * larger than the shape it encloses.
 */
#include "Mirel/Engine/Box.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Ray.h"

namespace mirel::engine {

Box Box::fromCorners(Vector3 a, Vector3 b) {
    return {min(a, b), max(a, b)};
}

bool Box::isEmpty() const {
    // The negated form also makes a box with a NaN coordinate empty; a single point is not empty.
    return !(minimum.x <= maximum.x && minimum.y <= maximum.y && minimum.z <= maximum.z);
}

bool Box::isFinite() const {
    return minimum.isFinite() && maximum.isFinite();
}

void Box::extend(Vector3 point) {
    // The default corners are a marker, not bounds: merging a coordinate of 5 into them would give
    // 1 to 5 instead of 5 to 5.
    if (isEmpty()) {
        minimum = point;
        maximum = point;
        return;
    }
    minimum = min(minimum, point);
    maximum = max(maximum, point);
}

void Box::extend(const Box& other) {
    if (other.isEmpty()) {
        return;
    }
    extend(other.minimum);
    extend(other.maximum);
}

Vector3 Box::size() const {
    return isEmpty() ? Vector3{} : maximum - minimum;
}

bool Box::contains(Vector3 p) const {
    return p.x >= minimum.x && p.y >= minimum.y && p.z >= minimum.z && p.x <= maximum.x &&
           p.y <= maximum.y && p.z <= maximum.z;
}

std::array<Vector3, 8> Box::corners() const {
    const Vector3& a = minimum;
    const Vector3& b = maximum;
    return {Vector3{a.x, a.y, a.z}, {b.x, a.y, a.z}, {a.x, b.y, a.z}, {b.x, b.y, a.z},
            {a.x, a.y, b.z},        {b.x, a.y, b.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}};
}

Box Box::transformed(const Matrix4& transform) const {
    Box result;
    if (isEmpty()) {
        return result;
    }
    for (const Vector3& corner : corners()) {
        result.extend(transform.transformPoint(corner));
    }
    return result;
}

std::optional<std::array<float, 2>> Box::intersect(const Ray& ray) const {
    if (isEmpty()) {
        return std::nullopt;
    }
    float tMin = -std::numeric_limits<float>::infinity();
    float tMax = std::numeric_limits<float>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const float o = ray.origin[axis];
        const float d = ray.direction[axis];
        const float lo = minimum[axis];
        const float hi = maximum[axis];
        // A ray parallel to this pair of faces never crosses them, and dividing would give NaN for
        // an origin lying on a face.
        if (d == 0) {
            if (o < lo || o > hi) {
                return std::nullopt;
            }
            continue;
        }
        float t0 = (lo - o) / d;
        float t1 = (hi - o) / d;
        // A negative direction meets the high face first: from 5 along -1, faces 1 and 3 give 4
        // and 2, swapped to 2 and 4.
        if (t0 > t1) {
            std::swap(t0, t1);
        }
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMin > tMax) {
            return std::nullopt;
        }
    }
    return std::array<float, 2>{tMin, tMax};
}

}  // namespace mirel::engine
