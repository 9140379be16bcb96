#pragma once

#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Matrix4;

// A rotation as a quaternion (x, y, z imaginary, w real). Nodes keep whatever quaternion they
// are given; rotations normalise on use so a slightly denormalised input still turns rigidly.
struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    friend bool operator==(const Quaternion&, const Quaternion&) = default;

    static Quaternion identity() { return {}; }
    // Rotation by `radians` about `axis` (normalised here), counter-clockwise looking down the
    // axis toward the origin.
    static Quaternion fromAxisAngle(Vector3 axis, float radians);
    // The shortest rotation that turns unit direction `from` into unit direction `to`.
    static Quaternion rotationBetween(Vector3 from, Vector3 to);
    // The rotation part of a matrix whose upper 3x3 is orthonormal (scale removed first).
    static Quaternion fromRotationMatrix(const Matrix4& matrix);

    float length() const;
    Quaternion normalized() const;
    Quaternion conjugate() const { return {-x, -y, -z, w}; }
    Quaternion inverse() const;
    Vector3 rotate(Vector3 v) const;
    bool isFinite() const;

    // Spherical interpolation along the shorter arc.
    static Quaternion slerp(Quaternion a, Quaternion b, float t);
};

// Hamilton product: applying the result rotates by `b` first, then by `a`.
Quaternion operator*(Quaternion a, Quaternion b);

}  // namespace mirel::engine
