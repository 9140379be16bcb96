/*
 * Checks the generated shapes by geometry that can be worked out by hand: volumes, directions of
 * normals, bounding boxes and points on arcs. The tests read each shape's mesh directly and need
 * no GL context. Expected values come from closed formulas, with tolerances for curves that are
 * flattened into segments. The last test fixes which sizes are refused with EngineFailure and
 * which are still accepted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/EngineTestSupport.h"
#include "Engine/MeshTestSupport.h"
#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Shapes.h"

namespace mirel::engine {
namespace {

using testing::expectNear;
using testing::isClosedSurface;
using testing::kPi;
using testing::signedVolume;

TEST(ShapesTest, SolidsAreClosedWithTheirKnownVolumes) {
    const float r = 0.25f;
    // A chamfered box loses its 12 edges' square-minus-quarter-circle strips and its 8 corners'
    // cube-minus-eighth-sphere pieces.
    const float edges =
        (4 * (2 - 2 * r) + 4 * (3 - 2 * r) + 4 * (4 - 2 * r)) * (1 - kPi / 4) * r * r;
    // With r = 0.25 the edges take about 0.402 and the corners 0.060, leaving about 23.54 of 24.
    // The tolerance of 2e-3 allows only 0.047, so a box left sharp would fail.
    const float corners = 8 * (1 - kPi / 6) * r * r * r;
    const struct {
        const char* name;
        std::shared_ptr<Geometry> geometry;
        float volume;
        float tolerance;  // relative, for flattened curves
    } cases[] = {
        {"box", shapes::box(2, 3, 4), 24, 1e-5f},
        {"chamfered box", shapes::box(2, 3, 4, r, 16), 24 - edges - corners, 2e-3f},
        {"sphere", shapes::sphere(1.5f, 96), 4.0f / 3 * kPi * 1.5f * 1.5f * 1.5f, 5e-3f},
        {"cylinder", shapes::cylinder(0.5f, 2, 96), kPi * 0.25f * 2, 5e-3f},
        {"cone", shapes::cone(0, 1, 3, 96), kPi * 3 / 3, 5e-3f},
        {"truncated cone", shapes::cone(0.5f, 1, 1, 96), kPi / 3 * (1 + 0.5f + 0.25f), 5e-3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(isClosedSurface(c.geometry->mesh()));
        // The volume is signed and the expected one positive, so this also checks that the
        // triangles wind outwards.
        EXPECT_NEAR(signedVolume(c.geometry->mesh()), c.volume, c.volume * c.tolerance);
        c.geometry->mesh().validate();
        EXPECT_EQ(c.geometry->mesh().normals.size(), c.geometry->mesh().positions.size());
    }
}

TEST(ShapesTest, NormalsPointAwayFromTheCentre) {
    for (const auto& geometry :
         {shapes::box(1, 2, 3, 0.2f), shapes::sphere(1), shapes::cylinder(1, 1)}) {
        const MeshData& mesh = geometry->mesh();
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            // A position serves as the direction from the centre because these shapes are convex
            // and centred on the origin.
            EXPECT_GT(dot(mesh.normals[i], mesh.positions[i]), 0) << "vertex " << i;
            EXPECT_NEAR(mesh.normals[i].length(), 1, 1e-4f);
        }
    }
}

TEST(ShapesTest, BoxElementsFollowTheFaceOrderAndChamferStaysInside) {
    const auto box = shapes::box(2, 4, 6, 10);  // the chamfer is clamped to half the smallest side
    ASSERT_EQ(box->mesh().elements.size(), 6u);
    // Clamping the chamfer must leave the outer size alone: the box still spans 2 x 4 x 6.
    expectNear(box->boundingBox().minimum, {-1, -2, -3});
    expectNear(box->boundingBox().maximum, {1, 2, 3});
    // The first element is the +Z face.
    const auto& front = box->mesh().elements[0].indices;
    for (std::uint32_t index : front) {
        // Only the sign is checked, since normals on a rounded rim may tilt away from +Z.
        EXPECT_GT(box->mesh().normals[index].z, 0);
    }
}

TEST(ShapesTest, PlaneFacesPlusZWithImageOrientedUpright) {
    const auto plane = shapes::plane(4, 2);
    const MeshData& mesh = plane->mesh();
    EXPECT_EQ(plane->boundingBox(), Box::fromCorners({-2, -1, 0}, {2, 1, 0}));
    for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
        // v = 0 is the image's top row, at +Y.
        EXPECT_FLOAT_EQ(mesh.textureCoordinates[i].y, mesh.positions[i].y > 0 ? 0 : 1);
    }
    const auto& indices = mesh.elements[0].indices;
    // The cross product takes the facing from the winding of the first triangle, independently of
    // the stored normals.
    const Vector3 n = cross(mesh.positions[indices[1]] - mesh.positions[indices[0]],
                            mesh.positions[indices[2]] - mesh.positions[indices[0]]);
    EXPECT_GT(n.z, 0);
    ASSERT_EQ(mesh.tangents.size(), 4u);
    expectNear(mesh.tangents[0].xyz(), {1, 0, 0});
}

TEST(ShapesTest, TubeArcAndRibbonFollowTheirArc) {
    const auto tube = shapes::tubeArc(0.72f, 0.012f, {0, 1, 0}, {0, 0, 1}, 0, kPi / 2);
    // The counts fit 33 rings of 8 vertices joined by 32 * 8 quads of 6 indices, with nothing left
    // for end caps.
    EXPECT_EQ(tube->mesh().positions.size(), 264u);
    EXPECT_EQ(tube->mesh().elements[0].indices.size(), 1536u);
    for (std::size_t i = 0; i < tube->mesh().positions.size(); ++i) {
        const Vector3 p = tube->mesh().positions[i];
        // Every vertex lies on the pipe around the circle of radius 0.72 in the YZ plane.
        const float ring = std::sqrt(p.y * p.y + p.z * p.z);
        EXPECT_NEAR(std::sqrt((ring - 0.72f) * (ring - 0.72f) + p.x * p.x), 0.012f, 1e-5f);
        // The quarter turn from +Y to +Z stays in the positive quadrant; the margin is just over
        // the pipe's radius.
        EXPECT_GE(p.y, -0.013f);
        EXPECT_GE(p.z, -0.013f);
    }
    const auto ribbon = shapes::ribbonArc(0.702f, 0.738f, {1, 0, 0}, {0, 0, -1}, 0.5f, -0.1f, 4);
    EXPECT_EQ(ribbon->mesh().positions.size(), 10u);
    EXPECT_EQ(ribbon->mesh().elements[0].indices.size(), 24u);
    // The sixth argument is a sweep, not an end angle: the arc ends at 0.5 - 0.1 = 0.4. Four
    // segments need five pairs of vertices, and the last one is on the outer radius.
    expectNear(ribbon->mesh().positions[9], Vector3{std::cos(0.4f), 0, -std::sin(0.4f)} * 0.738f);
}

TEST(ShapesTest, RefusesInvalidSizes) {
    EXPECT_THROW(shapes::box(-1, 1, 1), EngineFailure);
    EXPECT_THROW(shapes::sphere(NAN), EngineFailure);
    // Two segments cannot enclose a volume, so this count is refused although both sizes are
    // valid.
    EXPECT_THROW(shapes::cylinder(1, 1, 2), EngineFailure);
    EXPECT_THROW(shapes::ribbonArc(1, 2, {1, 0, 0}, {0, 1, 0}, 0, INFINITY, 4), EngineFailure);
    // Zero is the accepted limit: a flat box is degenerate but not an error.
    EXPECT_NO_THROW(shapes::box(0, 0, 0));
}

}  // namespace
}  // namespace mirel::engine
