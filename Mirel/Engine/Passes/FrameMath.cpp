/*
 * Builds column-major matrices, where element `m[4 * column + row]` multiplies column vectors.
 * Entries left unassigned keep the values of a default `Matrix4`.
 */
#include "Mirel/Engine/Passes/FrameMath.h"

#include <cmath>

namespace mirel::engine::frame_math {

Matrix4 lookAt(Vector3 eye, Vector3 target, Vector3 up) {
    const Vector3 f = (target - eye).normalized();
    // An `up` parallel to the view direction, or `eye` equal to `target`, leaves no usable
    // direction here.
    const Vector3 s = cross(f, up).normalized();
    const Vector3 u = cross(s, f);
    Matrix4 r;
    r.m[0] = s.x;
    r.m[4] = s.y;
    r.m[8] = s.z;
    r.m[1] = u.x;
    r.m[5] = u.y;
    r.m[9] = u.z;
    r.m[2] = -f.x;
    r.m[6] = -f.y;
    r.m[10] = -f.z;
    r.m[12] = -dot(s, eye);
    r.m[13] = -dot(u, eye);
    r.m[14] = dot(f, eye);
    return r;
}

Matrix4 reversedPerspective(float verticalFieldOfView, float aspect, float near, float far) {
    const float f = 1 / std::tan(verticalFieldOfView / 2);
    Matrix4 r;
    r.m[0] = f / aspect;
    r.m[5] = f;
    // Clip depth near * (far / distance - 1) / (far - near) over w = distance.
    r.m[10] = near / (far - near);
    // Makes w the distance -z. With near 1 and far 3, `m[10]` is 0.5 and `m[14]` is 1.5: distance
    // 1 gives depth 1, distance 3 gives 0.
    r.m[11] = -1;
    r.m[14] = near * far / (far - near);
    r.m[15] = 0;
    return r;
}

Matrix4 orthographic(float left, float right, float bottom, float top, float near, float far) {
    Matrix4 r;
    r.m[0] = 2 / (right - left);
    r.m[5] = 2 / (top - bottom);
    r.m[10] = -2 / (far - near);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(far + near) / (far - near);
    return r;
}

std::array<float, 9> normalMatrix(const Matrix4& m) {
    const Matrix4 inv = m.inverse();
    // Lists the inverse's rows one after another, which read as columns are its transpose.
    return {inv.m[0], inv.m[4], inv.m[8], inv.m[1], inv.m[5],
            inv.m[9], inv.m[2], inv.m[6], inv.m[10]};
}

}  // namespace mirel::engine::frame_math
