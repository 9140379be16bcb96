/*
 * Copies a mesh's indexed triangles into one flat array, reorders that array into a binary tree of
 * boxes, and answers ray queries by walking the tree with an explicit stack. Nodes are stored
 * parent first, then the whole left subtree, then the right; the walk relies on that order.
 * Geometry builds the tree on demand and keeps it until its version changes.
 */
#include "Mirel/Engine/TriangleBVH.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/Geometry.h"

namespace mirel::engine {

namespace {

constexpr std::uint32_t kLeafSize = 4;
// Also bounds the stack in intersectAll, since nodes at this depth are always leaves.
constexpr int kMaximumDepth = 48;

Vector3 centroid(Vector3 a, Vector3 b, Vector3 c) {
    return (a + b + c) * (1.0f / 3.0f);
}

}  // namespace

// Solves origin + t * direction = a + u * e1 + v * e2 for the three unknowns. The outputs may be
// written even when the result is false, and t may be negative, so callers check its range.
bool intersectTriangle(const Ray& ray, Vector3 a, Vector3 b, Vector3 c, float& t, float& u,
                       float& v) {
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = cross(ray.direction, e2);
    const float det = dot(e1, p);
    // Near zero when the ray runs parallel to the triangle's plane or the triangle has no area.
    // Taking the absolute value keeps both windings.
    if (std::fabs(det) < 1e-20f) {
        return false;
    }
    const float inverse = 1.0f / det;
    const Vector3 s = ray.origin - a;
    u = dot(s, p) * inverse;
    if (u < 0 || u > 1) {
        return false;
    }
    const Vector3 q = cross(s, e1);
    v = dot(ray.direction, q) * inverse;
    if (v < 0 || u + v > 1) {
        return false;
    }
    t = dot(e2, q) * inverse;
    return std::isfinite(t);
}

TriangleBVH::TriangleBVH(const MeshData& mesh) {
    for (std::uint32_t e = 0; e < mesh.elements.size(); ++e) {
        const auto& indices = mesh.elements[e].indices;
        // A trailing incomplete triangle is ignored: 7 indices give faces 0 and 1.
        for (std::uint32_t f = 0; f * 3 + 2 < indices.size(); ++f) {
            triangles_.push_back({mesh.positions[indices[f * 3]],
                                  mesh.positions[indices[f * 3 + 1]],
                                  mesh.positions[indices[f * 3 + 2]], e, f});
        }
    }
    if (triangles_.empty()) {
        // Gives bounds() a node to return. Its count of 0 would read as an inner node, so
        // intersectAll leaves before the walk.
        nodes_.push_back({});
        return;
    }
    nodes_.reserve(triangles_.size() * 2 / kLeafSize + 1);
    build(0, static_cast<std::uint32_t>(triangles_.size()), 0);
}

const Box& TriangleBVH::bounds() const {
    return nodes_.front().box;
}

// Partitions the range in place and returns its node's index. With 10 triangles the root is node
// 0, its left half is node 1 with leaves 2 and 3, and its right half is node 4, which the root
// stores in `first`.
std::uint32_t TriangleBVH::build(std::uint32_t first, std::uint32_t count, int depth) {
    const std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
    nodes_.push_back({});
    Box box;
    Box centroids;
    for (std::uint32_t i = first; i < first + count; ++i) {
        const Triangle& tri = triangles_[i];
        box.extend(tri.a);
        box.extend(tri.b);
        box.extend(tri.c);
        centroids.extend(centroid(tri.a, tri.b, tri.c));
    }
    // Addressed by index because the recursive calls push nodes and may move the vector.
    nodes_[index].box = box;
    const Vector3 extent = centroids.size();
    // When all centroids coincide no axis separates them, so a leaf can hold more than kLeafSize
    // triangles.
    if (count <= kLeafSize || depth >= kMaximumDepth ||
        (extent.x <= 0 && extent.y <= 0 && extent.z <= 0)) {
        nodes_[index].first = first;
        nodes_[index].count = count;
        return index;
    }
    // Split at the median centroid along the widest axis of the centroids.
    const int axis =
        extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    const std::uint32_t half = count / 2;
    auto begin = triangles_.begin() + first;
    std::nth_element(begin, begin + half, begin + count,
                     [axis](const Triangle& l, const Triangle& r) {
                         return centroid(l.a, l.b, l.c)[axis] < centroid(r.a, r.b, r.c)[axis];
                     });
    // The left half must be built first, so that it lands at index + 1.
    build(first, half, depth + 1);
    const std::uint32_t right = build(first + half, count - half, depth + 1);
    nodes_[index].first = right;
    nodes_[index].count = 0;
    return index;
}

void TriangleBVH::intersectAll(const Ray& ray, float maxT,
                               const std::function<bool(const TriangleHit&)>& accept,
                               std::vector<TriangleHit>& hits) const {
    if (triangles_.empty()) {
        return;
    }
    // Popping an inner node adds one entry net, so at most kMaximumDepth + 1 are in use.
    std::uint32_t stack[2 * kMaximumDepth + 4];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const std::uint32_t index = stack[--top];
        const BuildNode& node = nodes_[index];
        const auto span = node.box.intersect(ray);
        if (!span || (*span)[1] <= 0 || (*span)[0] > maxT) {
            continue;
        }
        if (node.count == 0) {
            // The left child follows its parent directly; the right child's index is stored.
            stack[top++] = index + 1;
            stack[top++] = node.first;
            continue;
        }
        for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
            const Triangle& tri = triangles_[i];
            TriangleHit hit;
            if (!intersectTriangle(ray, tri.a, tri.b, tri.c, hit.t, hit.u, hit.v)) {
                continue;
            }
            // A hit at the ray's origin is dropped, one at exactly maxT is kept.
            if (!(hit.t > 0) || hit.t > maxT) {
                continue;
            }
            hit.element = tri.element;
            hit.face = tri.face;
            hit.frontFacing = dot(cross(tri.b - tri.a, tri.c - tri.a), ray.direction) < 0;
            if (!accept || accept(hit)) {
                hits.push_back(hit);
            }
        }
    }
}

std::shared_ptr<const TriangleBVH> Geometry::triangleBVH() const {
    // Under the mesh's lock, so that a release on the render thread never frees the hierarchy
    // or the mesh it is built from while a hit test reads them.
    std::lock_guard lock(meshMutex_);
    // The version is recorded only after a successful build, so a build that throws is retried.
    // Callers holding the previous pointer keep that hierarchy alive.
    if (!bvh_ || bvhVersion_ != version_) {
        bvh_ = std::make_shared<const TriangleBVH>(mesh());
        bvhVersion_ = version_;
    }
    return bvh_;
}

}  // namespace mirel::engine
