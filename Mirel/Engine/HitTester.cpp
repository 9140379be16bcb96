/*
 * Finds where a ray meets the geometry of a node tree, and which viewport rectangle a subtree's
 * boxes cover. The viewport form of hitTest turns a point into a ray and a far limit, then calls
 * the ray form, which walks the tree passing world matrices down and tests each geometry in its
 * own space. One HitTestWalk carries the ray, options, results and remaining reach through the
 * whole walk. Reach is kept as a ray parameter and becomes a world distance only in the results.
 */
#include "Mirel/Engine/HitTester.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/TriangleBVH.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::engine {

namespace {

// Borrows the ray, options and results of one hitTest call and must not outlive it. maxT counts
// multiples of the direction vector, not world units.
struct HitTestWalk {
    const Ray& ray;
    const HitTestOptions& options;
    std::vector<HitResult>& results;
    float maxT = std::numeric_limits<float>::infinity();
};

void testGeometry(Node& node, const Matrix4& world, HitTestWalk& walk) {
    const Geometry& geometry = *node.geometry;
    // For a node scaled by 2, world direction (0, 0, 1) becomes (0, 0, 0.5). At t = 4 the local
    // ray has gone 2 units, which is 4 in the world. Normalising the local direction would break
    // this.
    const Matrix4 inverse = world.inverse();
    // The local ray keeps the world ray's parameter: t means the same point in both spaces.
    const Ray local{inverse.transformPoint(walk.ray.origin),
                    inverse.transformDirection(walk.ray.direction)};
    // This cheap test comes before the triangle hierarchy, which is built on first use, so a
    // missed box does not cause a build.
    if (!geometry.boundingBox().intersect(local)) {
        return;
    }
    // Runs before nearby hits are merged, so a rejected back face cannot displace an accepted face
    // at the same point. A null material counts as single-sided and writing colour.
    const auto accept = [&](const TriangleHit& hit) {
        const auto& material = geometry.material(hit.element);
        if (material && !walk.options.includeColorMasked &&
            material->colorWriteMask == colorMaskNone) {
            return false;
        }
        const bool doubleSided = material && material->isDoubleSided;
        return hit.frontFacing || doubleSided || !walk.options.cullBackFaces;
    };
    std::vector<TriangleHit> hits;
    geometry.triangleBVH()->intersectAll(local, walk.maxT, accept, hits);
    // A ray through an edge or vertex shared by neighbouring triangles (a fan's centre) meets
    // each of them at one surface point, with t rounded differently per triangle: one point is
    // one hit. Points count as one within a tolerance on the geometry's own scale, so neither
    // the ray's length nor the distance to the camera changes what merges.
    std::sort(hits.begin(), hits.end(),
              [](const TriangleHit& a, const TriangleHit& b) { return a.t < b.t; });
    const Box bounds = geometry.boundingBox();
    // In local units: a box diagonal of 10 gives 1e-4. The lower bound of 1e-6 keeps the tolerance
    // above zero for a geometry shrunk to a point.
    const float tolerance = 1e-5f * std::max((bounds.maximum - bounds.minimum).length(), 1e-6f);
    // std::unique merges neighbours only, hence the sort by t above. The first hit of each run
    // stays and supplies the face index and texture coordinates.
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [&](const TriangleHit& kept, const TriangleHit& next) {
                               return (local.at(next.t) - local.at(kept.t)).length() <= tolerance;
                           }),
               hits.end());
    const MeshData& mesh = geometry.mesh();
    const float directionLength = walk.ray.direction.length();
    for (const TriangleHit& hit : hits) {
        const auto& indices = mesh.elements[hit.element].indices;
        // The face number counts triangles within the element: face 4 uses indices 12, 13 and 14.
        const std::uint32_t ia = indices[hit.face * 3];
        const std::uint32_t ib = indices[hit.face * 3 + 1];
        const std::uint32_t ic = indices[hit.face * 3 + 2];
        HitResult result;
        result.node = &node;
        result.localPosition = local.at(hit.t);
        result.worldPosition = walk.ray.at(hit.t);
        result.distance = hit.t * directionLength;
        result.elementIndex = hit.element;
        result.faceIndex = hit.face;
        // Normals transform by the inverse transpose.
        const Vector3 faceNormal =
            cross(mesh.positions[ib] - mesh.positions[ia], mesh.positions[ic] - mesh.positions[ia]);
        // With a scale of (2, 1, 1), normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to
        // the edge (1, -1, 0) stretched to (2, -1, 0). The plain world matrix would tilt it.
        Vector3 normal = inverse.transposed().transformDirection(faceNormal).normalized();
        // A normal pointing along the ray is turned round, as happens for back faces that were
        // accepted.
        if (dot(normal, walk.ray.direction) > 0) {
            normal = -normal;
        }
        result.worldNormal = normal;
        if (!mesh.textureCoordinates.empty()) {
            // u weighs the second corner, v the third and w the first: u = v = 0.25 leaves w =
            // 0.5.
            const float w = 1 - hit.u - hit.v;
            result.textureCoordinates = mesh.textureCoordinates[ia] * w +
                                        mesh.textureCoordinates[ib] * hit.u +
                                        mesh.textureCoordinates[ic] * hit.v;
        }
        walk.results.push_back(result);
        if (walk.options.closestOnly) {
            // Later nodes are searched only up to the nearest hit so far. Farther hits already
            // stored are trimmed at the end of hitTest.
            walk.maxT = std::min(walk.maxT, hit.t);
        }
    }
}

// Hiding a node cuts off its whole subtree, while a category mismatch skips only the node's own
// geometry and its children are still visited.
void walkNode(Node& node, const Matrix4& parentWorld, HitTestWalk& walk) {
    if (node.isHidden && !walk.options.includeHidden) {
        return;
    }
    Matrix4 world = parentWorld * node.localTransform();
    if (walk.options.pointOfView) {
        // The constrained matrix replaces the plain one before the children are walked, so they
        // follow their parent's placement for the camera.
        world = node.constrainedWorldTransform(world, *walk.options.pointOfView);
    }
    if (node.geometry && (node.categoryMask & walk.options.categoryMask) != 0) {
        testGeometry(node, world, walk);
    }
    for (const auto& child : node.children()) {
        walkNode(*child, world, walk);
    }
}

}  // namespace

std::vector<HitResult> HitTester::hitTest(Node& root, const Ray& worldRay,
                                          const HitTestOptions& options) {
    std::vector<HitResult> results;
    // A zero direction has no heading and would make the division by its length below meaningless.
    if (!worldRay.origin.isFinite() || !worldRay.direction.isFinite() ||
        worldRay.direction.lengthSquared() == 0) {
        return results;
    }
    HitTestWalk walk{worldRay, options, results};
    if (options.maximumDistance) {
        // Converts world units to the ray parameter: a limit of 10 with a direction of length 2
        // gives maxT = 5.
        walk.maxT = *options.maximumDistance / worldRay.direction.length();
    }
    // The root may sit inside a larger tree, so its ancestors' transforms are included. Their
    // hidden flags are not consulted.
    const Node* parent = root.parent();
    Matrix4 parentWorld = parent == nullptr ? Matrix4::identity() : parent->worldTransform();
    if (parent != nullptr && options.pointOfView) {
        parentWorld = parent->worldTransform(*options.pointOfView);
    }
    walkNode(root, parentWorld, walk);
    // The walk collects hits node by node, so they need ordering across nodes. Hits at equal
    // distance keep their tree order.
    std::stable_sort(results.begin(), results.end(), [](const HitResult& a, const HitResult& b) {
        return a.distance < b.distance;
    });
    if (options.closestOnly && results.size() > 1) {
        results.resize(1);
    }
    return results;
}

std::vector<HitResult> HitTester::hitTest(Node& root, const ViewProjection& projection,
                                          Vector2 viewportPoint, HitTestOptions options) {
    if (!std::isfinite(viewportPoint.x) || !std::isfinite(viewportPoint.y)) {
        return {};
    }
    if (!options.pointOfView) {
        options.pointOfView = projection.pointOfView();
    }
    const Ray ray = projection.ray(viewportPoint);
    // Without a limit from the caller, the ray ends at depth 1, the far plane, so geometry beyond
    // it is not hit.
    if (!options.maximumDistance) {
        const Vector3 farPoint = projection.unproject({viewportPoint.x, viewportPoint.y, 1});
        options.maximumDistance = (farPoint - ray.origin).length();
    }
    return hitTest(root, ray, options);
}

std::optional<ScreenRect> HitTester::projectedBounds(const Node& node,
                                                     const ViewProjection& projection) {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool found = false;
    node.visit([&](const Node& current) {
        if (!current.geometry) {
            return true;
        }
        const Box box = current.geometry->boundingBox();
        if (box.isEmpty()) {
            return true;
        }
        // Takes the transform without a camera, so placement that depends on the point of view is
        // not reflected here.
        const Matrix4 world = current.worldTransform();
        for (const Vector3& corner : box.corners()) {
            const Vector3 p = projection.project(world.transformPoint(corner));
            // Only this corner is dropped; the box's other corners still count, so a box crossing
            // the far plane is covered in part.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.z > 1) {
                continue;
            }
            if (!found) {
                // The first corner seeds all four limits. Starting from zero would stretch the
                // rectangle to the viewport's origin.
                minX = maxX = p.x;
                minY = maxY = p.y;
                found = true;
            } else {
                minX = std::min(minX, p.x);
                maxX = std::max(maxX, p.x);
                minY = std::min(minY, p.y);
                maxY = std::max(maxY, p.y);
            }
        }
        return true;
    });
    if (!found) {
        return std::nullopt;
    }
    // Not clipped to the viewport, and a single counted corner gives zero width and height.
    return ScreenRect{minX, minY, maxX - minX, maxY - minY};
}

}  // namespace mirel::engine
