#pragma once

#include <array>

namespace mirel::engine {

// Column-major 4x4 matrices as the shaders take them, with the few operations the passes need.
using Matrix4f = std::array<float, 16>;
using Vector3f = std::array<float, 3>;

namespace frame_math {

Matrix4f identity();
Matrix4f multiply(const Matrix4f& a, const Matrix4f& b);
Matrix4f inverse(const Matrix4f& m);
// Right-handed view looking down -Z, OpenGL clip depth -1..1.
Matrix4f perspective(float verticalFieldOfViewRadians, float aspect, float near, float far);
Matrix4f orthographic(float left, float right, float bottom, float top, float near, float far);
Matrix4f lookAt(const Vector3f& eye, const Vector3f& target, const Vector3f& up);
Vector3f transformPoint(const Matrix4f& m, const Vector3f& p);
// The inverse transpose of the upper 3x3, for normals.
std::array<float, 9> normalMatrix(const Matrix4f& m);

}  // namespace frame_math
}  // namespace mirel::engine
