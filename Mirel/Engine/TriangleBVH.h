#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Ray.h"
#include "Mirel/Engine/Vector3.h"

namespace mirel::engine {

struct MeshData;

// One ray-triangle intersection in the mesh's own space.
struct TriangleHit {
    float t = 0;                // ray parameter of the hit
    float u = 0;                // barycentric weight of the triangle's second vertex
    float v = 0;                // barycentric weight of the third vertex
    std::uint32_t element = 0;  // element of the mesh
    std::uint32_t face = 0;     // triangle index within the element
    bool frontFacing = true;    // counter-clockwise as seen from the ray's origin
};

// A bounding volume hierarchy over every triangle of a mesh, built once per mesh version, so a
// ray visits only the triangles whose boxes it crosses.
class TriangleBVH {
public:
    explicit TriangleBVH(const MeshData& mesh);

    // Every intersection with t in (0, maxT], in no particular order. `accept` filters
    // candidates (element materials, back faces); null accepts all.
    void intersectAll(const Ray& ray, float maxT,
                      const std::function<bool(const TriangleHit&)>& accept,
                      std::vector<TriangleHit>& hits) const;

    std::size_t triangleCount() const { return triangles_.size(); }
    const Box& bounds() const;

private:
    struct Triangle {
        Vector3 a;
        Vector3 b;
        Vector3 c;
        std::uint32_t element;
        std::uint32_t face;
    };
    struct BuildNode {
        Box box;
        std::uint32_t first = 0;  // leaf: first triangle; inner: index of the right child
        std::uint32_t count = 0;  // triangles in a leaf, 0 for an inner node
    };

    std::uint32_t build(std::uint32_t first, std::uint32_t count, int depth);

    std::vector<Triangle> triangles_;
    std::vector<BuildNode> nodes_;
};

// Möller–Trumbore intersection of a ray with the triangle (a, b, c); no face culling.
bool intersectTriangle(const Ray& ray, Vector3 a, Vector3 b, Vector3 c, float& t, float& u,
                       float& v);

}  // namespace mirel::engine
