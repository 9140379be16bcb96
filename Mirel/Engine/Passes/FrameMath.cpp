#include "Mirel/Engine/Passes/FrameMath.h"

#include <cmath>

namespace mirel::engine::frame_math {

Matrix4f identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4f multiply(const Matrix4f& a, const Matrix4f& b) {
    Matrix4f r{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[c * 4 + k];
            }
            r[c * 4 + row] = sum;
        }
    }
    return r;
}

Matrix4f inverse(const Matrix4f& m) {
    // Cofactor expansion in double precision.
    double inv[16];
    const auto d = [&](int i) { return static_cast<double>(m[i]); };
    inv[0] = d(5) * d(10) * d(15) - d(5) * d(11) * d(14) - d(9) * d(6) * d(15) +
             d(9) * d(7) * d(14) + d(13) * d(6) * d(11) - d(13) * d(7) * d(10);
    inv[4] = -d(4) * d(10) * d(15) + d(4) * d(11) * d(14) + d(8) * d(6) * d(15) -
             d(8) * d(7) * d(14) - d(12) * d(6) * d(11) + d(12) * d(7) * d(10);
    inv[8] = d(4) * d(9) * d(15) - d(4) * d(11) * d(13) - d(8) * d(5) * d(15) +
             d(8) * d(7) * d(13) + d(12) * d(5) * d(11) - d(12) * d(7) * d(9);
    inv[12] = -d(4) * d(9) * d(14) + d(4) * d(10) * d(13) + d(8) * d(5) * d(14) -
              d(8) * d(6) * d(13) - d(12) * d(5) * d(10) + d(12) * d(6) * d(9);
    inv[1] = -d(1) * d(10) * d(15) + d(1) * d(11) * d(14) + d(9) * d(2) * d(15) -
             d(9) * d(3) * d(14) - d(13) * d(2) * d(11) + d(13) * d(3) * d(10);
    inv[5] = d(0) * d(10) * d(15) - d(0) * d(11) * d(14) - d(8) * d(2) * d(15) +
             d(8) * d(3) * d(14) + d(12) * d(2) * d(11) - d(12) * d(3) * d(10);
    inv[9] = -d(0) * d(9) * d(15) + d(0) * d(11) * d(13) + d(8) * d(1) * d(15) -
             d(8) * d(3) * d(13) - d(12) * d(1) * d(11) + d(12) * d(3) * d(9);
    inv[13] = d(0) * d(9) * d(14) - d(0) * d(10) * d(13) - d(8) * d(1) * d(14) +
              d(8) * d(2) * d(13) + d(12) * d(1) * d(10) - d(12) * d(2) * d(9);
    inv[2] = d(1) * d(6) * d(15) - d(1) * d(7) * d(14) - d(5) * d(2) * d(15) + d(5) * d(3) * d(14) +
             d(13) * d(2) * d(7) - d(13) * d(3) * d(6);
    inv[6] = -d(0) * d(6) * d(15) + d(0) * d(7) * d(14) + d(4) * d(2) * d(15) -
             d(4) * d(3) * d(14) - d(12) * d(2) * d(7) + d(12) * d(3) * d(6);
    inv[10] = d(0) * d(5) * d(15) - d(0) * d(7) * d(13) - d(4) * d(1) * d(15) +
              d(4) * d(3) * d(13) + d(12) * d(1) * d(7) - d(12) * d(3) * d(5);
    inv[14] = -d(0) * d(5) * d(14) + d(0) * d(6) * d(13) + d(4) * d(1) * d(14) -
              d(4) * d(2) * d(13) - d(12) * d(1) * d(6) + d(12) * d(2) * d(5);
    inv[3] = -d(1) * d(6) * d(11) + d(1) * d(7) * d(10) + d(5) * d(2) * d(11) -
             d(5) * d(3) * d(10) - d(9) * d(2) * d(7) + d(9) * d(3) * d(6);
    inv[7] = d(0) * d(6) * d(11) - d(0) * d(7) * d(10) - d(4) * d(2) * d(11) + d(4) * d(3) * d(10) +
             d(8) * d(2) * d(7) - d(8) * d(3) * d(6);
    inv[11] = -d(0) * d(5) * d(11) + d(0) * d(7) * d(9) + d(4) * d(1) * d(11) - d(4) * d(3) * d(9) -
              d(8) * d(1) * d(7) + d(8) * d(3) * d(5);
    inv[15] = d(0) * d(5) * d(10) - d(0) * d(6) * d(9) - d(4) * d(1) * d(10) + d(4) * d(2) * d(9) +
              d(8) * d(1) * d(6) - d(8) * d(2) * d(5);
    const double det = d(0) * inv[0] + d(1) * inv[4] + d(2) * inv[8] + d(3) * inv[12];
    if (det == 0.0 || !std::isfinite(det)) {
        return identity();
    }
    Matrix4f r{};
    for (int i = 0; i < 16; ++i) {
        r[i] = static_cast<float>(inv[i] / det);
    }
    return r;
}

Matrix4f perspective(float fovY, float aspect, float near, float far) {
    const float f = 1.0f / std::tan(fovY / 2);
    Matrix4f r{};
    r[0] = f / aspect;
    r[5] = f;
    r[10] = (far + near) / (near - far);
    r[11] = -1;
    r[14] = 2 * far * near / (near - far);
    return r;
}

Matrix4f orthographic(float left, float right, float bottom, float top, float near, float far) {
    Matrix4f r = identity();
    r[0] = 2 / (right - left);
    r[5] = 2 / (top - bottom);
    r[10] = -2 / (far - near);
    r[12] = -(right + left) / (right - left);
    r[13] = -(top + bottom) / (top - bottom);
    r[14] = -(far + near) / (far - near);
    return r;
}

Matrix4f lookAt(const Vector3f& eye, const Vector3f& target, const Vector3f& up) {
    const auto normalise = [](Vector3f v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return l > 0 ? Vector3f{v[0] / l, v[1] / l, v[2] / l} : v;
    };
    const auto cross = [](const Vector3f& a, const Vector3f& b) {
        return Vector3f{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                        a[0] * b[1] - a[1] * b[0]};
    };
    const auto dot = [](const Vector3f& a, const Vector3f& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const Vector3f f = normalise({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    const Vector3f s = normalise(cross(f, up));
    const Vector3f u = cross(s, f);
    Matrix4f r = identity();
    r[0] = s[0];
    r[4] = s[1];
    r[8] = s[2];
    r[1] = u[0];
    r[5] = u[1];
    r[9] = u[2];
    r[2] = -f[0];
    r[6] = -f[1];
    r[10] = -f[2];
    r[12] = -dot(s, eye);
    r[13] = -dot(u, eye);
    r[14] = dot(f, eye);
    return r;
}

Vector3f transformPoint(const Matrix4f& m, const Vector3f& p) {
    const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
    const float s = w != 0 ? 1 / w : 1;
    return {(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]) * s,
            (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]) * s,
            (m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]) * s};
}

std::array<float, 9> normalMatrix(const Matrix4f& m) {
    const Matrix4f inv = inverse(m);
    // Transpose of the inverse's upper 3x3, column-major.
    return {inv[0], inv[4], inv[8], inv[1], inv[5], inv[9], inv[2], inv[6], inv[10]};
}

}  // namespace mirel::engine::frame_math
