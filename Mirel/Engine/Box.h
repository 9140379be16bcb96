#pragma once

#include <array>
#include <optional>

#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

class Matrix4;
struct Ray;

// An axis-aligned box. A default box is empty (minimum above maximum) and grows with `extend`.
struct Box {
    Vector3 minimum{1, 1, 1};
    Vector3 maximum{-1, -1, -1};

    friend bool operator==(const Box&, const Box&) = default;

    static Box empty() { return {}; }
    static Box fromCorners(Vector3 a, Vector3 b);

    bool isEmpty() const;
    bool isFinite() const;
    void extend(Vector3 point);
    void extend(const Box& other);
    Vector3 center() const { return (minimum + maximum) * 0.5f; }
    Vector3 size() const;
    bool contains(Vector3 point) const;
    std::array<Vector3, 8> corners() const;
    // The box around this box's eight corners after `transform`.
    Box transformed(const Matrix4& transform) const;
    // The ray parameters where the ray enters and leaves the box, absent when it misses or the
    // box is empty; the entry may be negative when the origin is inside.
    std::optional<std::array<float, 2>> intersect(const Ray& ray) const;
};

}  // namespace mirel::engine
