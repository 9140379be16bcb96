/*
 * Checks that quaternion normalisation reaches unit length, refuses rotations it cannot scale, and
 * stays stable to the last bit when repeated. Two sweeps, one over a regular grid and one over
 * seeded random values, feed expectIdempotent, which normalises twice and hands both results to
 * expectSameBits. The validator test asks for the same stability one level up, on a whole device
 * instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceQuaternion.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

namespace mirel::scene {
namespace {

// Exposes the raw pattern, so 0.0 and -0.0 differ here although == treats them as equal.
std::uint64_t bits(double value) {
    std::uint64_t result = 0;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

// Extension fields are not compared.
void expectSameBits(const SceneDeviceQuaternion& lhs, const SceneDeviceQuaternion& rhs) {
    EXPECT_EQ(bits(lhs.x), bits(rhs.x));
    EXPECT_EQ(bits(lhs.y), bits(rhs.y));
    EXPECT_EQ(bits(lhs.z), bits(rhs.z));
    EXPECT_EQ(bits(lhs.w), bits(rhs.w));
}

// The length multiplies all four components and so becomes the quaternion's norm: axis (0, 0, 1),
// angle pi and length 2 give s = 2, hence z = 2 and w close to 0. The axis may have any length but
// zero, which would make the division yield NaN.
SceneDeviceQuaternion axisAngle(double ax, double ay, double az, double angle, double length) {
    double norm = std::sqrt(ax * ax + ay * ay + az * az);
    double s = std::sin(angle / 2) * length / norm;
    return {ax * s, ay * s, az * s, std::cos(angle / 2) * length, {}};
}

// Normalising a normalised rotation must give back the very same bits, otherwise a saved rotation
// stops being canonical the next time it is validated.
void expectIdempotent(const SceneDeviceQuaternion& rotation) {
    std::optional<SceneDeviceQuaternion> once = rotation.normalized();
    ASSERT_TRUE(once.has_value());
    EXPECT_NEAR(once->squaredNorm(), 1.0, 1e-14);
    std::optional<SceneDeviceQuaternion> twice = once->normalized();
    ASSERT_TRUE(twice.has_value());
    expectSameBits(*once, *twice);
}

TEST(SceneDeviceQuaternionTest, NormalisationIsIdempotentOverAxisAngleGrid) {
    std::vector<double> lengths{1.0, 0.5, 2.0, 1.0 + 1e-9, 3e-12, 7.5e5, 0.999999};
    int checked = 0;
    for (int ix = -2; ix <= 2; ++ix) {
        for (int iy = -2; iy <= 2; ++iy) {
            for (int iz = -2; iz <= 2; ++iz) {
                if (ix == 0 && iy == 0 && iz == 0) {
                    continue;
                }
                // Five-degree steps over a full turn. The half angle runs from 0 to pi, so w
                // covers both signs.
                for (int step = 0; step <= 72; ++step) {
                    double angle = step * std::numbers::pi / 36;
                    for (double length : lengths) {
                        expectIdempotent(axisAngle(ix * 0.37, iy * 1.1, iz * 0.73, angle, length));
                        ++checked;
                    }
                }
            }
        }
    }
    // 124 axes times 73 angles times 7 lengths makes 63364, so a loop that shrinks by accident is
    // noticed.
    EXPECT_GT(checked, 60000);
}

TEST(SceneDeviceQuaternionTest, NormalisationIsIdempotentForRandomQuaternions) {
    std::mt19937_64 generator(20240611);
    std::uniform_real_distribution<double> component(-10, 10);
    std::uniform_int_distribution<int> exponent(-11, 100);
    for (int sample = 0; sample < 100000; ++sample) {
        double scale = std::pow(10.0, exponent(generator));
        SceneDeviceQuaternion rotation{component(generator) * scale,
                                       component(generator) * scale,
                                       component(generator) * scale,
                                       component(generator) * scale,
                                       {}};
        // Small draws at the lowest scales can miss the minimum norm, and normalisation may refuse
        // those. The negated comparison also skips NaN.
        if (!(rotation.squaredNorm() > SceneDeviceQuaternion::kMinimumSquaredNorm) ||
            !std::isfinite(rotation.squaredNorm())) {
            continue;
        }
        expectIdempotent(rotation);
    }
}

TEST(SceneDeviceQuaternionTest, ValidatingAValidatedInstanceKeepsItsRotationBits) {
    SceneDeviceInstance instance = SceneDeviceInstance::workspaceDefault();
    for (int step = 1; step < 360; step += 7) {
        instance.transform.rotation = axisAngle(0.3, -0.8, 0.5, step * std::numbers::pi / 180, 1);
        SceneDeviceInstance once = SceneDeviceValidator::validated(instance);
        SceneDeviceInstance twice = SceneDeviceValidator::validated(once);
        expectSameBits(once.transform.rotation, twice.transform.rotation);
        EXPECT_EQ(once, twice);
    }
}

TEST(SceneDeviceQuaternionTest, NormalisationScalesToUnitLengthAndKeepsExtensionFields) {
    SceneDeviceQuaternion doubled{0, 0, 0, 2, JSONObject{{"note", "kept"}}};
    std::optional<SceneDeviceQuaternion> unit = doubled.normalized();
    ASSERT_TRUE(unit.has_value());
    EXPECT_EQ(*unit, (SceneDeviceQuaternion{0, 0, 0, 1, JSONObject{{"note", "kept"}}}));

    // The square, 4e-24, is just large enough; 1e-12, with a square of 1e-24, is refused in the
    // next test.
    std::optional<SceneDeviceQuaternion> tiny =
        SceneDeviceQuaternion{2e-12, 0, 0, 0, {}}.normalized();
    ASSERT_TRUE(tiny.has_value());
    EXPECT_DOUBLE_EQ(tiny->x, 1.0);
    EXPECT_EQ(tiny->w, 0.0);
}

TEST(SceneDeviceQuaternionTest, NormalisationRefusesUnusableRotations) {
    double nan = std::nan("");
    double infinity = std::numeric_limits<double>::infinity();
    // 1e200 is finite, but its square overflows to infinity, so finite components alone are not
    // enough.
    std::vector<SceneDeviceQuaternion> refused{
        {0, 0, 0, 0, {}},        {1e-12, 0, 0, 0, {}}, {nan, 0, 0, 1, {}},
        {0, infinity, 0, 1, {}}, {1e200, 0, 0, 0, {}},
    };
    for (const SceneDeviceQuaternion& rotation : refused) {
        EXPECT_FALSE(rotation.normalized().has_value()) << rotation.x << " " << rotation.y;
    }
}

}  // namespace
}  // namespace mirel::scene
