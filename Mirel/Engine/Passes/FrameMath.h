#pragma once

#include <array>

#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine::frame_math {

// The few matrices the passes build beyond what Matrix4 offers.

// Right-handed view from `eye` looking at `target`, down the view's -Z axis.
Matrix4 lookAt(Vector3 eye, Vector3 target, Vector3 up);
// Perspective projection for reversed depth: the near plane at clip depth 1, the far plane at 0,
// for a [0, 1] clip range. `verticalFieldOfView` is in radians.
Matrix4 reversedPerspective(float verticalFieldOfView, float aspect, float near, float far);
// Orthographic projection to OpenGL clip space (depth -1..1).
Matrix4 orthographic(float left, float right, float bottom, float top, float near, float far);
// The inverse transpose of the upper 3x3, column-major, for transforming normals.
std::array<float, 9> normalMatrix(const Matrix4& m);

}  // namespace mirel::engine::frame_math
