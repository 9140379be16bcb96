/*
 * Pins the conventions of the math types: direction of rotation, order of products, and how
 * matrices are composed and taken apart. Rotations are mostly compared by what they do to a vector
 * or as matrices, because a quaternion and its negation stand for the same rotation. Degenerate
 * input is covered as well: opposite directions, a singular matrix, a mirroring one and an empty
 * box.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Engine/EngineTestSupport.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Ray.h"

namespace mirel::engine {
namespace {

using testing::expectNear;
using testing::kPi;

TEST(MathTest, QuaternionRotatesCounterClockwiseAboutItsAxis) {
    const Quaternion q = Quaternion::fromAxisAngle({0, 0, 1}, kPi / 2);
    expectNear(q.rotate({1, 0, 0}), {0, 1, 0});
    expectNear(Matrix4::rotation(q).transformDirection({1, 0, 0}), {0, 1, 0});
    // The product applies the right factor first.
    const Quaternion y = Quaternion::fromAxisAngle({0, 1, 0}, kPi / 2);
    // q takes +x to +y and y leaves +y in place, so both sides give {0, 1, 0}. The other order
    // would end at -z.
    expectNear((y * q).rotate({1, 0, 0}), y.rotate(q.rotate({1, 0, 0})));
}

TEST(MathTest, RotationBetweenHandlesOppositeDirections) {
    const struct {
        Vector3 from;
        Vector3 to;
    } cases[] = {{{0, 1, 0}, {1, 0, 0}},
                 {{0, 1, 0}, {0, -1, 0}},
                 {{1, 0, 0}, {-1, 0, 0}},
                 {{0, 1, 0}, {0, 1, 0}},
                 {{1, 2, 3}, {-3, 0.5f, 2}}};
    for (const auto& c : cases) {
        // Opposite directions have a zero cross product and so suggest no axis. Any perpendicular
        // axis passes, since only the place where from lands is compared.
        expectNear(Quaternion::rotationBetween(c.from, c.to).rotate(c.from.normalized()),
                   c.to.normalized());
    }
}

TEST(MathTest, ComposedMatrixDecomposesAndInverts) {
    // The fixed seed gives the same fifty matrices on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1, 1);
    for (int i = 0; i < 50; ++i) {
        const Vector3 t{unit(random) * 10, unit(random) * 10, unit(random) * 10};
        const Quaternion r =
            Quaternion{unit(random), unit(random), unit(random), unit(random)}.normalized();
        // The ranges are about 0.1 to 0.9, 0.5 to 2.5 and 1 to 3. Staying above zero keeps the
        // matrix invertible and the signs of the scale unambiguous.
        const Vector3 s{0.5f + unit(random) * 0.4f, 1.5f + unit(random), 2 + unit(random)};
        const Matrix4 m = Matrix4::compose(t, r, s);
        expectNear(m.translationPart(), t);
        expectNear(m.scalePart(), s);
        expectNear(Matrix4::rotation(m.rotationPart()), Matrix4::rotation(r));
        expectNear(m * m.inverse(), Matrix4::identity());
    }
    // A singular matrix has no inverse; the identity stands in rather than NaNs.
    EXPECT_EQ(Matrix4::scaling({0, 1, 1}).inverse(), Matrix4::identity());
}

TEST(MathTest, MirroringMatrixDecomposesIntoAProperRotation) {
    const Quaternion r = Quaternion::fromAxisAngle({1, 2, 0.5f}, 0.8f);
    const Matrix4 mirrored = Matrix4::compose({1, 2, 3}, r, {-2, 1, 3});
    // The scale gives -2 * 1 * 3 = -6. A rotation alone cannot produce a negative determinant, so
    // the decomposition has to put the mirroring into the scale.
    EXPECT_LT(mirrored.determinant3x3(), 0);
    Vector3 t;
    Quaternion q;
    Vector3 s;
    mirrored.decompose(t, q, s);
    expectNear(Matrix4::compose(t, q, s), mirrored);
    EXPECT_LT(s.x, 0);
}

TEST(MathTest, SlerpFollowsTheShorterArc) {
    const Quaternion a = Quaternion::fromAxisAngle({0, 1, 0}, 0.2f);
    const Quaternion b = Quaternion::fromAxisAngle({0, 1, 0}, 1.0f);
    expectNear(Quaternion::slerp(a, b, 0.5f).rotate({1, 0, 0}),
               Quaternion::fromAxisAngle({0, 1, 0}, 0.6f).rotate({1, 0, 0}));
    // The same rotation as b with all four signs flipped. Interpolating without correcting the
    // sign would take the long way round and miss the midpoint, 0.6.
    const Quaternion negated{-b.x, -b.y, -b.z, -b.w};
    expectNear(Quaternion::slerp(a, negated, 0.5f).rotate({1, 0, 0}),
               Quaternion::fromAxisAngle({0, 1, 0}, 0.6f).rotate({1, 0, 0}));
}

TEST(MathTest, BoxIntersectionAndTransformedBounds) {
    const Box box = Box::fromCorners({1, 1, 1}, {-1, -1, -1});
    const auto through = box.intersect(Ray{{0, 0, 5}, {0, 0, -1}});
    ASSERT_TRUE(through);
    // From z = 5 the ray enters at z = 1 after 4 units and leaves at z = -1 after 6.
    EXPECT_FLOAT_EQ((*through)[0], 4);
    EXPECT_FLOAT_EQ((*through)[1], 6);
    EXPECT_FALSE(box.intersect(Ray{{0, 2, 5}, {0, 0, -1}}));
    EXPECT_FALSE(Box{}.intersect(Ray{}));
    // Rotating a unit cube by 45 degrees about Y widens it by the square root of two.
    const Box turned =
        box.transformed(Matrix4::rotation(Quaternion::fromAxisAngle({0, 1, 0}, kPi / 4)));
    EXPECT_NEAR(turned.maximum.x, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(turned.maximum.y, 1, 1e-5f);
    EXPECT_TRUE(Box{}.isEmpty());
    EXPECT_TRUE(Box{}.transformed(Matrix4::identity()).isEmpty());
}

TEST(MathTest, SRGBTransferRoundTrips) {
    // In the sRGB standard the first three values lie on the straight segment near black and the
    // others on the power curve, so both branches are covered.
    for (float v : {0.0f, 0.002f, 0.04f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_NEAR(linearToSRGB(srgbToLinear(v)), v, 1e-5f);
    }
    // The round trip would also pass for any other pair of inverse curves; this value ties it to
    // sRGB.
    EXPECT_NEAR(srgbToLinear(0.5f), 0.214f, 1e-3f);
}

}  // namespace
}  // namespace mirel::engine
