/*
 * Checks ray and viewport picking against answers worked out independently. Random meshes are
 * compared with a loop over every triangle, while small hand-placed scenes pin down filtering,
 * merging of coincident hits, projection limits, screen bounds and billboards. Viewport tests
 * first build a ViewProjection from the scene and camera, then pass it to HitTester together with
 * a point in pixels. A projection can be reused when only other nodes move, but the camera must be
 * in place before it is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "Engine/EngineTestSupport.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Shapes.h"
#include "Mirel/Engine/TriangleBVH.h"
#include "Mirel/Engine/ViewProjection.h"

namespace mirel::engine {
namespace {

using testing::expectNear;

// Starts from the default options and lets the caller's function change them, so each test names
// only the fields that differ from the defaults.
template <typename Change>
HitTestOptions options(Change change) {
    HitTestOptions result;
    change(result);
    return result;
}

// Builds a cloud of separate small triangles, each with three vertices of its own within 0.4 per
// axis of a random centre. They alternate between two elements, so 400 triangles give 200 to each
// and a search has to cover both index lists.
std::shared_ptr<Geometry> randomMesh(std::mt19937& random, int triangles) {
    std::uniform_real_distribution<float> coordinate(-3, 3);
    std::uniform_real_distribution<float> offset(-0.4f, 0.4f);
    MeshData mesh;
    mesh.elements.resize(2);
    for (int i = 0; i < triangles; ++i) {
        // Values in a braced initializer are evaluated from left to right, so the random draws
        // have a fixed order and a given seed repeats the same mesh.
        const Vector3 centre{coordinate(random), coordinate(random), coordinate(random)};
        for (int k = 0; k < 3; ++k) {
            mesh.positions.push_back(centre +
                                     Vector3{offset(random), offset(random), offset(random)});
        }
        // Vertices are never shared, so triangle i owns positions 3i to 3i + 2; triangle 5 uses
        // 15, 16 and 17.
        const auto base = static_cast<std::uint32_t>(i * 3);
        mesh.elements[i % 2].indices.insert(mesh.elements[i % 2].indices.end(),
                                            {base, base + 1, base + 2});
    }
    auto geometry = Geometry::make(std::move(mesh));
    auto material = Material::make();
    // Random triangles face either way and the brute-force loop never looks at the material, so
    // culling back faces here would make the two counts differ.
    material->isDoubleSided = true;
    geometry->materials.push_back(material);
    return geometry;
}

// Every triangle of every node, tested one by one, distances sorted.
std::vector<float> bruteForceDistances(const Node& root, const Ray& ray) {
    std::vector<float> distances;
    root.visit([&](const Node& node) {
        if (!node.geometry) {
            // Returns true as for every other node: the root of the random scene has no geometry
            // itself, but its children do.
            return true;
        }
        const Matrix4 world = node.worldTransform();
        const MeshData& mesh = node.geometry->mesh();
        for (const auto& element : mesh.elements) {
            for (std::size_t i = 0; i < element.indices.size(); i += 3) {
                // Moves the vertices to world space and leaves the ray alone, so t needs no
                // conversion back from a node's scaled local space.
                const Vector3 a = world.transformPoint(mesh.positions[element.indices[i]]);
                const Vector3 b = world.transformPoint(mesh.positions[element.indices[i + 1]]);
                const Vector3 c = world.transformPoint(mesh.positions[element.indices[i + 2]]);
                float t = 0, u = 0, v = 0;
                if (intersectTriangle(ray, a, b, c, t, u, v) && t > 0) {
                    // t counts multiples of the direction vector, so its length turns t into a
                    // world distance: t = 0.5 with a direction of length 4 is 2 units.
                    distances.push_back(t * ray.direction.length());
                }
            }
        }
        return true;
    });
    std::sort(distances.begin(), distances.end());
    return distances;
}

TEST(HitTesterTest, MatchesBruteForceOnRandomMeshes) {
    // The fixed seed makes each run on a given standard library use the same meshes and rays.
    std::mt19937 random(2024);
    auto root = Node::make();
    for (int n = 0; n < 4; ++n) {
        auto& node = root->addChild(Node::make("mesh" + std::to_string(n)));
        node.geometry = randomMesh(random, 400);
        // The nodes sit at x = -3, -1, 1 and 3, so their meshes overlap and hits from different
        // nodes interleave along a ray. Rotation and uneven scale make mistakes in converting
        // distances or positions show up.
        node.position = {static_cast<float>(n) * 2 - 3, 0, 0};
        node.orientation = Quaternion::fromAxisAngle({1, 2, 3}, static_cast<float>(n));
        node.scale = {1, 1.5f, 0.8f};
    }
    std::uniform_real_distribution<float> unit(-1, 1);
    int rayCountWithHits = 0;
    for (int i = 0; i < 300; ++i) {
        const Vector3 origin = Vector3{unit(random), unit(random), unit(random)} * 12;
        const Vector3 target = Vector3{unit(random), unit(random), unit(random)} * 3;
        // The direction has unit length, so a distance can be passed straight to ray.at below.
        const Ray ray{origin, (target - origin).normalized()};
        const auto hits = HitTester::hitTest(*root, ray);
        const auto expected = bruteForceDistances(*root, ray);
        // Stops the test on a mismatch, because the loop below indexes both lists by the same k.
        ASSERT_EQ(hits.size(), expected.size()) << "ray " << i;
        for (std::size_t k = 0; k < hits.size(); ++k) {
            // Comparing entry by entry with a sorted list also requires the hits to come nearest
            // first.
            EXPECT_NEAR(hits[k].distance, expected[k], 1e-3f);
            expectNear(hits[k].worldPosition, ray.at(hits[k].distance), 1e-3f);
        }
        rayCountWithHits += hits.empty() ? 0 : 1;
        const auto closest = HitTester::hitTest(
            *root, ray, options([](HitTestOptions& o) { o.closestOnly = true; }));
        ASSERT_EQ(closest.size(), std::min<std::size_t>(1, expected.size()));
        if (!closest.empty()) {
            EXPECT_NEAR(closest[0].distance, expected[0], 1e-3f);
        }
    }
    // Guards against the comparison passing merely because nearly every ray missed.
    EXPECT_GT(rayCountWithHits, 100);
}

TEST(HitTesterTest, FiltersByCategoryHiddenAndColorMask) {
    auto root = Node::make();
    auto& front = root->addChild(Node::make("front"));
    front.geometry = shapes::box(1, 1, 1);
    front.position = {0, 0, 2};
    front.categoryMask = 2;
    auto& back = root->addChild(Node::make("back"));
    back.geometry = shapes::box(1, 1, 1);
    back.categoryMask = 1;
    // The offset from the centre keeps this ray off the diagonals of the square faces, so it
    // crosses the inside of one triangle per face.
    const Ray ray{{0.1f, 0.2f, 10}, {0, 0, -1}};

    auto hits = HitTester::hitTest(*root, ray);
    ASSERT_EQ(hits.size(), 2u);  // back faces of single-sided boxes are culled
    EXPECT_EQ(hits[0].node, &front);
    // The front box is centred at z = 2 with half a unit of depth, so its near face is at 2.5 and
    // the ray from z = 10 travels 7.5.
    EXPECT_NEAR(hits[0].distance, 7.5f, 1e-4f);
    expectNear(hits[0].worldNormal, {0, 0, 1});
    EXPECT_EQ(hits[1].node, &back);

    hits = HitTester::hitTest(*root, ray, options([](HitTestOptions& o) { o.categoryMask = 1; }));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node, &back);

    front.isHidden = true;
    EXPECT_EQ(HitTester::hitTest(*root, ray).size(), 1u);
    EXPECT_EQ(HitTester::hitTest(*root, ray, options([](HitTestOptions& o) {
                  o.includeHidden = true;
              })).size(),
              2u);
    // Shown again before the next checks, which would otherwise lose this box for being hidden and
    // not for its material.
    front.isHidden = false;

    auto invisible = Material::make("hit shape");
    invisible->colorWriteMask = colorMaskNone;
    // Replaces the material of the front box only; the back box has its own geometry from a
    // separate call.
    front.geometry->materials = {invisible};
    EXPECT_EQ(HitTester::hitTest(*root, ray).size(), 2u);
    EXPECT_EQ(HitTester::hitTest(*root, ray, options([](HitTestOptions& o) {
                  o.includeColorMasked = false;
              })).size(),
              1u);

    // Two boxes with a near and a far face each give four hits. The front box still writes no
    // colour here, and the default options count it.
    EXPECT_EQ(HitTester::hitTest(*root, ray, options([](HitTestOptions& o) {
                  o.cullBackFaces = false;
              })).size(),
              4u);
    // A ray through the diagonal shared by a face's two triangles hits the face once.
    EXPECT_EQ(HitTester::hitTest(*root, Ray{{0, 0, 10}, {0, 0, -1}}).size(), 2u);
    // A non-finite ray hits nothing rather than failing.
    EXPECT_TRUE(HitTester::hitTest(*root, Ray{{NAN, 0, 0}, {0, 0, -1}}).empty());
}

// A ray through a vertex shared by a fan of triangles (a cap's centre, a sphere's pole, the
// centre of a device's face) meets every triangle of the fan at one point: one hit per surface.
TEST(HitTesterTest, RayThroughTheCentreOfATriangleFanHitsEachSurfaceOnce) {
    struct Case {
        const char* name;
        std::shared_ptr<Geometry> geometry;
    };
    const Case cases[] = {{"cylinder", shapes::cylinder(0.37f, 1.3f, 48)},
                          {"sphere", shapes::sphere(0.8f, 96)},
                          {"cone", shapes::cone(0, 0.6f, 1.1f)}};
    for (const Case& c : cases) {
        // Pairs of distance from the centre and direction length. At distance 3 with length 100
        // the centre lies at t = 0.03, at distance 0.9 with length 0.01 it lies at t = 90, so
        // coincident hits have to be merged whatever the scale of t.
        for (const auto& [distance, length] :
             {std::pair{3.0f, 1.0f}, std::pair{41.0f, 1.0f}, std::pair{3.0f, 100.0f},
              std::pair{0.9f, 0.01f}, std::pair{17.0f, 250.0f}}) {
            auto root = Node::make("root");
            Node& shape = root->addChild(Node::make(c.name));
            shape.geometry = c.geometry;
            shape.position = {0.3f, -1.7f, 0.45f};
            // The factor 0.7 applies along the local Y axis, so the sphere reaches 0.8 x 0.7 =
            // 0.56 from its centre. Even the closest start, 0.9 away, is outside it with both
            // surfaces ahead.
            shape.scale = {1.3f, 0.7f, 1.3f};
            shape.orientation =
                Quaternion::fromAxisAngle(Vector3{1, 0.2f, 0.1f}.normalized(), 0.9f);
            // Through the node's local Y axis (the fan's centres) from far away.
            const Matrix4 world = shape.worldTransform();
            const Vector3 centre = world.transformPoint({0, 0, 0});
            const Vector3 axis = world.transformDirection({0, 1, 0}).normalized();
            // Viewport rays are not unit length: their direction spans the near and far planes.
            const Ray ray{centre + axis * distance, -axis * length};
            // With culling off, the surface where the ray leaves counts as well, giving one entry
            // and one exit.
            const auto hits = HitTester::hitTest(
                *root, ray, options([](HitTestOptions& o) { o.cullBackFaces = false; }));
            EXPECT_EQ(hits.size(), 2u) << c.name << " from " << distance << " length " << length;
        }
    }
}

TEST(HitTesterTest, ViewportPointHitsWhatProjectsThere) {
    Scene scene;
    auto& camera = scene.root().addChild(Node::make("camera"));
    camera.camera = Camera{};
    camera.position = {0, 0, 20};
    auto& target = scene.root().addChild(Node::make("target"));
    target.geometry = shapes::sphere(1);
    target.position = {3, -2, 0};
    const ViewProjection projection = ViewProjection::make(scene, camera, 640, 480);
    // The pixel comes from projecting the target's own centre, so this checks that projecting and
    // picking are inverse to each other.
    const Vector3 onScreen = projection.project({3, -2, 0});
    const auto hits = HitTester::hitTest(scene.root(), projection, {onScreen.x, onScreen.y});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].node, &target);
    // The nearest point is on the sphere's side facing the camera, about 19 units away.
    EXPECT_NEAR((hits[0].worldPosition - camera.worldPosition()).length(),
                (Vector3{3, -2, -20}).length() - 1, 0.05f);
    // A pixel that is not a number gives an empty result, not an error.
    EXPECT_TRUE(HitTester::hitTest(scene.root(), projection, {NAN, 1}).empty());

    // Beyond the far plane (100) nothing is hit from the viewport; a plain ray still hits.
    target.position = {3, -2, -150};
    // The camera stands at z = 20, so the target's centre is now 170 units away in depth.
    const ViewProjection far = ViewProjection::make(scene, camera, 640, 480);
    const Vector3 farOnScreen = far.project({3, -2, -150});
    EXPECT_TRUE(HitTester::hitTest(scene.root(), far, {farOnScreen.x, farOnScreen.y}).empty());
    // The same line of sight passed as a bare ray carries no far limit, which shows that the miss
    // above comes from the limit and not from the aim.
    EXPECT_FALSE(HitTester::hitTest(scene.root(), far.ray({farOnScreen.x, farOnScreen.y})).empty());
}

TEST(HitTesterTest, ProjectedBoundsCoverTheSubtree) {
    Scene scene;
    auto& camera = scene.root().addChild(Node::make("camera"));
    camera.camera = Camera{};
    camera.position = {0, 0, 10};
    auto& device = scene.root().addChild(Node::make("device"));
    auto& body = device.addChild(Node::make("body"));
    // With no depth all corners project at the same scale. In a deeper box the corners nearer the
    // camera would spread wider and set the bounds instead.
    body.geometry = shapes::box(2, 2, 0);
    body.isHidden = true;  // hidden parts still count
    const ViewProjection projection = ViewProjection::make(scene, camera, 1000, 1000);
    const auto rect = HitTester::projectedBounds(device, projection);
    ASSERT_TRUE(rect);
    const Vector3 corner = projection.project({1, 1, 0});
    EXPECT_NEAR(rect->x + rect->width, corner.x, 1e-2f);
    // The upper corner matches rect->y itself, so y is the top edge and pixel rows grow downward.
    EXPECT_NEAR(rect->y, corner.y, 1e-2f);
    EXPECT_NEAR(rect->x + rect->width / 2, 500, 1e-2f);
    // Entirely behind the camera: no corner counts.
    device.position = {0, 0, 30};
    // The camera at z = 10 looks down -Z, so a device at z = 30 is behind it and the result holds
    // no rectangle.
    EXPECT_FALSE(HitTester::projectedBounds(device, projection));
    // A node with no geometry in its subtree has nothing to bound and also gives no rectangle.
    Node empty;
    EXPECT_FALSE(HitTester::projectedBounds(empty, projection));
}

TEST(HitTesterTest, BillboardsAreHitWhereTheyAreDrawn) {
    Scene scene;
    auto& camera = scene.root().addChild(Node::make("camera"));
    camera.camera = Camera{};
    camera.position = {10, 0, 0};
    camera.orientation = Quaternion::fromAxisAngle({0, 1, 0}, 3.14159265f / 2);  // looks down -X
    auto& label = scene.root().addChild(Node::make("label"));
    label.geometry = shapes::plane(2, 2);  // faces +Z: edge-on to the camera unless turned
    label.billboard = BillboardConstraint{};
    const ViewProjection projection = ViewProjection::make(scene, camera, 500, 500);
    // A bare ray has no camera to turn the label towards. It runs parallel to the unturned plane,
    // at z = 0.5 beside z = 0, and misses.
    EXPECT_TRUE(HitTester::hitTest(scene.root(), Ray{{10, 0.5f, 0.5f}, {-1, 0, 0}}).empty());
    // The point is 10 pixels from the centre of a 500-pixel view on each axis, so it falls on the
    // label once the label is turned to face the camera.
    const auto hits = HitTester::hitTest(scene.root(), projection, {240, 240});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].node, &label);
}

}  // namespace
}  // namespace mirel::engine
