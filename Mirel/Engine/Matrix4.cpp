/*
 * Builds transforms and projections, multiplies and inverts them, and splits them back into
 * translation, rotation and scale. Elements 12 to 14 hold the translation and the first three
 * columns the rotated, scaled axes. The builders start from a default matrix, which is the
 * identity, and overwrite only what differs. `compose` scales the columns that `rotation` gives;
 * `decompose` goes the other way through `scalePart` and `rotationPart`.
 */
#include "Mirel/Engine/Matrix4.h"

#include <cmath>

namespace mirel::engine {

Matrix4 Matrix4::translation(Vector3 offset) {
    Matrix4 r;
    r.m[12] = offset.x;
    r.m[13] = offset.y;
    r.m[14] = offset.z;
    return r;
}

Matrix4 Matrix4::scaling(Vector3 factors) {
    Matrix4 r;
    r.m[0] = factors.x;
    r.m[5] = factors.y;
    r.m[10] = factors.z;
    return r;
}

Matrix4 Matrix4::rotation(Quaternion rotation) {
    // The formula below gives a pure rotation only for a unit quaternion. A quarter turn about Z
    // has z = w = 0.7071, so zz = wz = 0.5: the first column becomes (0, 1, 0), taking +X to +Y.
    const Quaternion q = rotation.normalized();
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4 r;
    r.at(0, 0) = 1 - 2 * (yy + zz);
    r.at(0, 1) = 2 * (xy - wz);
    r.at(0, 2) = 2 * (xz + wy);
    r.at(1, 0) = 2 * (xy + wz);
    r.at(1, 1) = 1 - 2 * (xx + zz);
    r.at(1, 2) = 2 * (yz - wx);
    r.at(2, 0) = 2 * (xz - wy);
    r.at(2, 1) = 2 * (yz + wx);
    r.at(2, 2) = 1 - 2 * (xx + yy);
    return r;
}

Matrix4 Matrix4::compose(Vector3 translation, Quaternion rotation, Vector3 scale) {
    Matrix4 r = Matrix4::rotation(rotation);
    // Scaling columns equals rotation * scale, so a point is scaled along its own axes before it
    // turns; scaling rows would stretch the rotated result instead.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= scale.x;
        r.at(row, 1) *= scale.y;
        r.at(row, 2) *= scale.z;
    }
    r.m[12] = translation.x;
    r.m[13] = translation.y;
    r.m[14] = translation.z;
    return r;
}

Matrix4 Matrix4::perspective(float verticalFieldOfViewDegrees, float aspect, float zNear,
                             float zFar) {
    // Dividing by 360 rather than 180 halves the angle while turning it into radians: 90 degrees
    // gives tan(45) = 1, so f = 1.
    const float f = 1.0f / std::tan(verticalFieldOfViewDegrees * 3.14159265358979f / 360.0f);
    Matrix4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    // With near 1 and far 3 this is -2 and m[14] is -3: z = -1 gives depth -1 / 1 = -1, and z = -3
    // gives 3 / 3 = 1. Equal planes would divide by zero.
    r.m[10] = (zFar + zNear) / (zNear - zFar);
    r.m[11] = -1;
    r.m[14] = 2 * zFar * zNear / (zNear - zFar);
    // Clears the identity's 1, so that w is exactly -z, the distance in front of the eye.
    r.m[15] = 0;
    return r;
}

Matrix4 Matrix4::inverse() const {
    // Cofactor expansion in double precision so chains of node transforms stay accurate.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = m[i];
    }
    double inv[16];
    // `inv` first collects the transposed cofactors, in the same column-major order as `a`; they
    // become the inverse only once divided by the determinant.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first row of `inv` times the first column of `a`, which reuses the cofactors already
    // worked out.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero counts as singular: a uniform scale of 0.00001 has a determinant near
    // 1e-15 and still inverts properly. NaN or infinity also ends here.
    if (det == 0 || !std::isfinite(det)) {
        return identity();
    }
    Matrix4 r;
    for (int i = 0; i < 16; ++i) {
        r.m[i] = static_cast<float>(inv[i] / det);
    }
    return r;
}

Matrix4 Matrix4::transposed() const {
    Matrix4 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            r.at(row, column) = at(column, row);
        }
    }
    return r;
}

bool Matrix4::isFinite() const {
    for (float v : m) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

Vector4 Matrix4::operator*(const Vector4& v) const {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3 Matrix4::transformPoint(Vector3 p) const {
    // An affine matrix leaves w at 1 and skips the divide; a projection does not. At w = 0 the
    // undivided coordinates are returned, as there is no finite point to give.
    const Vector4 r = *this * Vector4{p.x, p.y, p.z, 1};
    if (r.w != 1 && r.w != 0) {
        return {r.x / r.w, r.y / r.w, r.z / r.w};
    }
    return r.xyz();
}

Vector3 Matrix4::transformDirection(Vector3 d) const {
    // Scale still applies, so a unit direction may come back with another length.
    return (*this * Vector4{d.x, d.y, d.z, 0}).xyz();
}

Vector3 Matrix4::scalePart() const {
    // Lengths are never negative, so a mirrored axis can't be told from these alone; `decompose`
    // finds it through the determinant.
    return {Vector3{m[0], m[1], m[2]}.length(), Vector3{m[4], m[5], m[6]}.length(),
            Vector3{m[8], m[9], m[10]}.length()};
}

Quaternion Matrix4::rotationPart() const {
    const Vector3 s = scalePart();
    Matrix4 r;
    const float divisors[3] = {s.x, s.y, s.z};
    for (int column = 0; column < 3; ++column) {
        // A column scaled to zero is divided by 1 and stays zero, where 0 / 0 would spread NaN
        // into the quaternion.
        const float d = divisors[column] > 0 ? divisors[column] : 1;
        for (int row = 0; row < 3; ++row) {
            r.at(row, column) = at(row, column) / d;
        }
    }
    return Quaternion::fromRotationMatrix(r);
}

float Matrix4::determinant3x3() const {
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
           at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
           at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

void Matrix4::decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const {
    translation = translationPart();
    scale = scalePart();
    Matrix4 proper = *this;
    // A negative determinant means one or three axes are mirrored, and which ones can't be
    // recovered, so x takes the sign. A scale of (1, -2, 1) comes back as (-1, 2, 1) with a half
    // turn about Z, which composes to the same matrix.
    if (determinant3x3() < 0) {
        scale.x = -scale.x;
        for (int row = 0; row < 3; ++row) {
            proper.at(row, 0) = -proper.at(row, 0);
        }
    }
    rotation = proper.rotationPart();
}

// The product applies `b` to a vector first, then `a`, so a parent's transform goes on the left.
Matrix4 operator*(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a.at(row, k) * b.at(k, column);
            }
            r.at(row, column) = sum;
        }
    }
    return r;
}

}  // namespace mirel::engine
