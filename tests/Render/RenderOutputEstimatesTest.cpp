/*
 * Pins the bit-rate model and the size estimator to exact figures, so a changed factor or rounding
 * fails a test. Both tests change one settings object step by step, so an expectation depends on
 * the assignments before it.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"

namespace mirel::render {
namespace {

TEST(RenderMovieCompressionModelTest, WorkedValues) {
    RenderSceneOutputSettings settings;
    settings.quality = 1;
    EXPECT_EQ(RenderMovieCompressionModel::averageBitRate(settings), 8'294'400);
    // The hevc figure is 0.62 of the one before: 8,294,400 × 0.62 = 5,142,528.
    settings.movieCodec = RenderMovieCodec::hevc;
    EXPECT_EQ(RenderMovieCompressionModel::averageBitRate(settings), 5'142'528);
    settings.movieCodec = RenderMovieCodec::h264;
    settings.quality = 0.8;
    EXPECT_EQ(RenderMovieCompressionModel::averageBitRate(settings), 5'774'976);
    // A frame this small at rate 1 gets a floor of 600,000, and the largest sizes below saturate
    // instead of overflowing.
    settings.width = settings.height = 16;
    settings.frameRate = 1;
    EXPECT_EQ(RenderMovieCompressionModel::averageBitRate(settings), 600'000);
    settings.width = settings.height = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(RenderMovieCompressionModel::averageBitRate(settings),
              std::numeric_limits<std::int64_t>::max());
}

TEST(RenderOutputSizeEstimatorTest, WorkedValues) {
    using K = RenderOutputKind;
    RenderSceneOutputSettings settings;
    const auto estimate = [&](K kind, double duration = 10) {
        return RenderOutputSizeEstimator::estimatedByteCount(kind, settings, duration, false);
    };
    settings.stillImageFormat = RenderStillImageFormat::jpg;
    EXPECT_EQ(estimate(K::image, 0), 284'913);
    EXPECT_EQ(estimate(K::png), 456'192);
    settings.stillImageFormat = RenderStillImageFormat::gif;
    EXPECT_EQ(estimate(K::image), 1'555'200);
    settings.stillImageFormat = RenderStillImageFormat::tiff;
    EXPECT_EQ(estimate(K::image), 4'561'920);
    // With no format or codec set there is no estimate, rather than a zero.
    settings.stillImageFormat.reset();
    EXPECT_FALSE(estimate(K::image));
    EXPECT_FALSE(estimate(K::movie));
    settings.movieCodec = RenderMovieCodec::proRes4444;
    EXPECT_EQ(estimate(K::movie), 149'299'200);
    // A sequence costs one png per frame: 456,192 × 300 frames = 136,857,600 for ten seconds.
    EXPECT_EQ(estimate(K::imageSequence), 136'857'600);
    EXPECT_EQ(estimate(K::web), 114'091'057);
    // A web output needs a duration, while the jpg still above got its estimate with 0.
    EXPECT_FALSE(estimate(K::web, 0));
}

}  // namespace
}  // namespace mirel::render
