#pragma once

#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Vector3.h"
#include "Mirel/Engine/Vector4.h"

namespace mirel::engine {

// A 4x4 single-precision matrix stored column-major (m[column * 4 + row]), acting on column
// vectors, the layout OpenGL uploads without transposing.
class Matrix4 {
public:
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    friend bool operator==(const Matrix4&, const Matrix4&) = default;

    float& at(int row, int column) { return m[column * 4 + row]; }
    float at(int row, int column) const { return m[column * 4 + row]; }

    static Matrix4 identity() { return {}; }
    static Matrix4 translation(Vector3 offset);
    static Matrix4 scaling(Vector3 factors);
    static Matrix4 rotation(Quaternion rotation);
    // Translation * rotation * scale, the order a node applies its own transform.
    static Matrix4 compose(Vector3 translation, Quaternion rotation, Vector3 scale);
    // Right-handed perspective projection looking down -Z, vertical field of view in degrees,
    // mapping depth [near, far] to OpenGL clip depth [-1, 1].
    static Matrix4 perspective(float verticalFieldOfViewDegrees, float aspect, float zNear,
                               float zFar);

    Matrix4 inverse() const;  // the identity when the matrix is singular
    Matrix4 transposed() const;
    bool isFinite() const;

    Vector4 operator*(const Vector4& v) const;
    // Transforms a point (w = 1), dividing by the resulting w when it is not 1.
    Vector3 transformPoint(Vector3 point) const;
    // Transforms a direction (w = 0): no translation.
    Vector3 transformDirection(Vector3 direction) const;

    Vector3 translationPart() const { return {m[12], m[13], m[14]}; }
    // The length of each of the first three columns.
    Vector3 scalePart() const;
    // The rotation of the upper 3x3 after dividing out `scalePart`.
    Quaternion rotationPart() const;
    // Translation, rotation and scale whose `compose` gives this matrix back (shear aside). A
    // mirroring matrix gets a negative x scale, so the rotation stays a proper rotation.
    void decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const;
    float determinant3x3() const;
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);

}  // namespace mirel::engine
