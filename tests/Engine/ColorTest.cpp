#include <gtest/gtest.h>

#include <cmath>

#include "Mirel/Engine/Color.h"

namespace mirel::engine {
namespace {

TEST(Color, LinearValuesEncodeToTheNearestSRGBCode) {
    const SRGBEncoder& encoder = SRGBEncoder::shared();
    // Every code decoded comes back as itself.
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(encoder.code(srgbToLinear(static_cast<float>(code) / 255.0f)), code);
    }
    // A ramp dense in the dark end, where the curve is steepest, rounds as the curve does.
    constexpr int kSteps = 1 << 16;
    for (int step = 0; step <= kSteps; ++step) {
        const float v = std::pow(static_cast<float>(step) / kSteps, 3.0f);
        ASSERT_EQ(encoder.code(v), std::lround(linearToSRGB(v) * 255)) << "linear " << v;
    }
    // Outside 0...1 the nearest code is the end one.
    EXPECT_EQ(encoder.code(-0.5f), 0);
    EXPECT_EQ(encoder.code(NAN), 0);
    EXPECT_EQ(encoder.code(1e-30f), 0);
    EXPECT_EQ(encoder.code(1.0f), 255);
    EXPECT_EQ(encoder.code(7.5f), 255);
    EXPECT_EQ(encoder.code(INFINITY), 255);
}

}  // namespace
}  // namespace mirel::engine
