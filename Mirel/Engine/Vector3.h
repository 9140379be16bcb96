/*
 * Defines the three-component value type and its inline arithmetic. The operators take and return
 * copies, and the compound assignments go through the binary ones, so both forms give the same
 * result.
 */
#pragma once

namespace mirel::engine {

// A point or direction in three dimensions, in single precision.
struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    // Exact comparison without tolerance: 0 equals -0, and a vector holding NaN differs from
    // itself.
    friend bool operator==(const Vector3&, const Vector3&) = default;
    friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vector3 operator*(float s, Vector3 a) { return {a.x * s, a.y * s, a.z * s}; }
    friend Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
    // Componentwise product.
    friend Vector3 operator*(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    Vector3& operator+=(Vector3 b) { return *this = *this + b; }
    Vector3& operator-=(Vector3 b) { return *this = *this - b; }
    Vector3& operator*=(float s) { return *this = *this * s; }

    float length() const;
    float lengthSquared() const { return x * x + y * y + z * z; }
    // The unit vector in the same direction; the zero vector stays zero.
    Vector3 normalized() const;
    bool isFinite() const;

    // Axis 0 is x and 1 is y; any other value reads z, with no range check.
    float operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
};

inline float dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Perpendicular to both inputs, and zero when they are parallel. Order matters: (1, 0, 0) with (0,
// 1, 0) gives (0, 0, 1), and swapping them gives (0, 0, -1).
inline Vector3 cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vector3 min(Vector3 a, Vector3 b);
Vector3 max(Vector3 a, Vector3 b);

}  // namespace mirel::engine
