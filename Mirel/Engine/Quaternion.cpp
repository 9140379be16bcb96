/*
 * Builds unit quaternions from an axis and angle, a pair of directions or a matrix, and combines,
 * inverts, interpolates and applies them. Degenerate lengths fall back to the identity in
 * `normalized`, which the other constructions, `rotate` and `slerp` rely on. The product and
 * `inverse` work on the components as given, so they keep a non-unit length in play.
 */
#include "Mirel/Engine/Quaternion.h"

#include <cmath>

#include "Mirel/Engine/Matrix4.h"

namespace mirel::engine {

Quaternion Quaternion::fromAxisAngle(Vector3 axis, float radians) {
    const Vector3 unit = axis.normalized();
    const float s = std::sin(radians * 0.5f);
    return {unit.x * s, unit.y * s, unit.z * s, std::cos(radians * 0.5f)};
}

Quaternion Quaternion::rotationBetween(Vector3 from, Vector3 to) {
    const Vector3 a = from.normalized();
    const Vector3 b = to.normalized();
    const float d = dot(a, b);
    // Near a half turn both the cross product and 1 + d approach zero, so the general formula
    // below would normalise rounding noise.
    if (d < -0.999999f) {
        // Opposite directions: half a turn about any axis perpendicular to `a`.
        Vector3 axis = cross({1, 0, 0}, a);
        // `a` lies along x, so its cross product with x vanishes; y is then certain to be usable.
        if (axis.lengthSquared() < 1e-6f) {
            axis = cross({0, 1, 0}, a);
        }
        return fromAxisAngle(axis, 3.14159265358979f);
    }
    const Vector3 c = cross(a, b);
    // The sine and 1 + cosine of the full angle are in the same ratio as the half angle's sine and
    // cosine, so normalising suffices. From x to y this is (0, 0, 1, 1), which becomes (0, 0,
    // 0.707, 0.707).
    return Quaternion{c.x, c.y, c.z, 1 + d}.normalized();
}

Quaternion Quaternion::fromRotationMatrix(const Matrix4& r) {
    const float trace = r.at(0, 0) + r.at(1, 1) + r.at(2, 2);
    Quaternion q;
    // Each branch solves first for a component that is not small, with s four times it, and
    // divides by s for the rest. A half turn about x has the diagonal 1, -1, -1: the trace is -1,
    // the next branch gets s = 4, and x = 1.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1) * 2;
        q = {(r.at(2, 1) - r.at(1, 2)) / s, (r.at(0, 2) - r.at(2, 0)) / s,
             (r.at(1, 0) - r.at(0, 1)) / s, 0.25f * s};
    } else if (r.at(0, 0) > r.at(1, 1) && r.at(0, 0) > r.at(2, 2)) {
        const float s = std::sqrt(1 + r.at(0, 0) - r.at(1, 1) - r.at(2, 2)) * 2;
        q = {0.25f * s, (r.at(0, 1) + r.at(1, 0)) / s, (r.at(0, 2) + r.at(2, 0)) / s,
             (r.at(2, 1) - r.at(1, 2)) / s};
    } else if (r.at(1, 1) > r.at(2, 2)) {
        const float s = std::sqrt(1 + r.at(1, 1) - r.at(0, 0) - r.at(2, 2)) * 2;
        q = {(r.at(0, 1) + r.at(1, 0)) / s, 0.25f * s, (r.at(1, 2) + r.at(2, 1)) / s,
             (r.at(0, 2) - r.at(2, 0)) / s};
    } else {
        const float s = std::sqrt(1 + r.at(2, 2) - r.at(0, 0) - r.at(1, 1)) * 2;
        q = {(r.at(0, 2) + r.at(2, 0)) / s, (r.at(1, 2) + r.at(2, 1)) / s, 0.25f * s,
             (r.at(1, 0) - r.at(0, 1)) / s};
    }
    return q.normalized();
}

float Quaternion::length() const {
    return std::sqrt(x * x + y * y + z * z + w * w);
}

Quaternion Quaternion::normalized() const {
    const float l = length();
    // Written as a negated comparison so that a NaN length also gives the identity, as zero and
    // infinite ones do.
    if (!(l > 0) || !std::isfinite(l)) {
        return identity();
    }
    return {x / l, y / l, z / l, w / l};
}

// Dividing by the squared length makes this the true inverse of a non-unit quaternion, where
// `conjugate` would not be: w = 2 alone gives 0.5.
Quaternion Quaternion::inverse() const {
    const float n = x * x + y * y + z * z + w * w;
    if (!(n > 0)) {
        return identity();
    }
    return {-x / n, -y / n, -z / n, w / n};
}

Vector3 Quaternion::rotate(Vector3 v) const {
    const Quaternion q = normalized();
    const Vector3 u{q.x, q.y, q.z};
    // Two cross products replace the full product q * v * conjugate(q), which holds only for a
    // unit q.
    const Vector3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

bool Quaternion::isFinite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
}

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
    a = a.normalized();
    b = b.normalized();
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negation are the same rotation; flipping one picks the shorter arc and
    // keeps d within acos's useful range.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1 - t;
    float wb = t;
    // For nearly equal rotations the sine nears zero, so the linear weights stay in use and the
    // final normalisation restores the length.
    if (d < 0.9995f) {
        const float angle = std::acos(d);
        const float s = std::sin(angle);
        wa = std::sin((1 - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                      a.w * wa + b.w * wb}
        .normalized();
}

Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace mirel::engine
