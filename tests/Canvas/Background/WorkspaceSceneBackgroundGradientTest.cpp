/*
 * Checks how scene background settings become gradient pictures at three depths: the function that
 * gives the colour at a unit point, the renderer that turns colours into straight-alpha bytes, and
 * the worker that caches finished pictures. The rasters are small enough to work out by hand, so a
 * change in rounding, pixel-centre sampling or blending shows up as a wrong number. Sizes that
 * cannot be rasterised, modes without a gradient and cancelled renders must give an empty result.
 * The worker test is one ordered sequence, as each lookup changes the cache that the next one
 * meets.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stop_token>

#include "Canvas/CanvasTestPixels.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradient.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundProgressiveRasterSize.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::canvas {
namespace {

using mirel::testing::pixel;
using GradientRenderer = WorkspaceSceneBackgroundGradientRenderer;
using scene::SceneBackgroundMode;
using scene::SceneGradientPresetBlendMode;

// Linear easing is set explicitly so that a point a quarter of the way along is exactly a quarter
// mixed; the expected pixel values rest on that. Fields not set here keep their defaults.
scene::SceneBackgroundSettings linearSettings(scene::SceneBackgroundColor start,
                                              scene::SceneBackgroundColor end,
                                              scene::SceneBackgroundPoint from,
                                              scene::SceneBackgroundPoint to) {
    scene::SceneBackgroundSettings settings;
    settings.mode = SceneBackgroundMode::linear;
    settings.linear.startColor = start;
    settings.linear.endColor = end;
    settings.linear.startPoint = from;
    settings.linear.endPoint = to;
    settings.linear.easing = scene::SceneBackgroundGradientEasing::linear;
    return settings;
}

TEST(WorkspaceSceneBackgroundGradientTest, LinearGradientHasKnownPixelValues) {
    const auto settings = linearSettings({1, 0, 0, 1}, {0, 0, 0, 0}, {0, 0.5}, {1, 0.5});
    const auto gradient = WorkspaceSceneBackgroundGradient::make(settings);
    ASSERT_TRUE(gradient);
    // The two points asked for are the pixel centres of a 2 x 1 raster, so the bytes checked later
    // follow from these colours. At x = 0.25 red and alpha are both 1 - 0.25 = 0.75.
    const auto left = gradient->color({0.25f, 0.5f}, {2, 1});
    EXPECT_FLOAT_EQ(left.red, 0.75f);
    EXPECT_FLOAT_EQ(left.alpha, 0.75f);
    const auto right = gradient->color({0.75f, 0.5f}, {2, 1});
    EXPECT_FLOAT_EQ(right.red, 0.25f);
    EXPECT_FLOAT_EQ(right.alpha, 0.25f);

    // The engine's images carry straight alpha.
    const auto image = GradientRenderer::image(settings, {2, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    // 0.75 * 255 = 191.25 rounds to 191 and 0.25 * 255 = 63.75 to 64. Red is not multiplied by
    // alpha: premultiplied, the left pixel would hold about 143.
    EXPECT_EQ(pixel(*image, 0, 0), (std::array<int, 4>{191, 0, 0, 191}));
    EXPECT_EQ(pixel(*image, 1, 0), (std::array<int, 4>{64, 0, 0, 64}));
}

// With equal end points the gradient has no length, and finding a position along it would mean
// dividing by zero.
TEST(WorkspaceSceneBackgroundGradientTest, CoincidentPointsGiveTheStartColourEverywhere) {
    auto linear = linearSettings({0, 1, 0, 1}, {0, 0, 1, 1}, {0.3, 0.3}, {0.3, 0.3});
    auto radial = linear;
    radial.mode = SceneBackgroundMode::radial;
    radial.radial.startColor = {0, 1, 0, 1};
    radial.radial.endColor = {0, 0, 1, 1};
    radial.radial.startPoint = {0.6, 0.2};
    radial.radial.endPoint = {0.6, 0.2};
    for (const auto& settings : {linear, radial}) {
        const auto image = GradientRenderer::image(settings, {5, 3});
        ASSERT_TRUE(image);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column) {
                EXPECT_EQ(pixel(*image, column, row), (std::array<int, 4>{0, 255, 0, 255}));
            }
        }
    }
}

TEST(WorkspaceSceneBackgroundGradientTest, RadialGradientIsCircularInPixels) {
    auto settings = linearSettings({1, 1, 1, 1}, {0, 0, 0, 1}, {}, {});
    settings.mode = SceneBackgroundMode::radial;
    settings.radial.startColor = {1, 1, 1, 1};
    settings.radial.endColor = {0, 0, 0, 1};
    settings.radial.startPoint = {0.5, 0.5};
    settings.radial.endPoint = {0.5, 1.0};  // radius: half the height, 10 pixels
    // Distances run between pixel centres: (29, 10) lies 9.5 across and 0.5 down from the middle
    // (20, 10), and (19, 19) lies 0.5 across and 9.5 down, so both are equally far out. Measured
    // in unit coordinates, the circle would become an ellipse on this 2:1 raster.
    const auto image = GradientRenderer::image(settings, {40, 20});
    ASSERT_TRUE(image);
    // Ten pixels right of the centre is on the rim although it is only a quarter of the width.
    EXPECT_EQ(pixel(*image, 29, 10)[0], pixel(*image, 19, 19)[0]);
    // This pixel is 15.5 pixels to the right of the middle, past the radius of 10, and so holds
    // the end colour.
    EXPECT_EQ(pixel(*image, 35, 10)[0], 0);
}

TEST(WorkspaceSceneBackgroundGradientTest, ByteRoundsHalvesUpAndClamps) {
    // 0.5 * 255 = 127.5 goes up to 128. Clamping has to come before the conversion, because C++
    // leaves an out-of-range float turned into an integer undefined.
    EXPECT_EQ(GradientRenderer::byte(0.5f), 128);
    EXPECT_EQ(GradientRenderer::byte(1.2f), 255);
    EXPECT_EQ(GradientRenderer::byte(-0.1f), 0);
    EXPECT_EQ(GradientRenderer::byte(0.0f), 0);
}

TEST(WorkspaceSceneBackgroundGradientTest, DimensionsOfPlainAndEnvironmentRasters) {
    struct Case {
        WorkspaceSceneSize size;
        bool environment;
        std::optional<GradientRenderer::Dimensions> expected;
    };
    // The environment rows fit one rule: halve the longer side, rounding down but to no less than
    // 1, for the height, and double that for the width. So 5 x 9 gives 9 / 2 = 4 and then 8 x 4.
    // Plain sizes round to the nearest pixel, 10.5 to 11 and 3.4 to 3, yet a side of 0.5 is
    // refused before rounding could lift it to 1.
    const Case cases[] = {
        {{768, 432}, true, GradientRenderer::Dimensions{768, 384}},
        {{3, 1}, true, GradientRenderer::Dimensions{2, 1}},
        {{1, 1}, true, GradientRenderer::Dimensions{2, 1}},
        {{5, 9}, true, GradientRenderer::Dimensions{8, 4}},
        {{0.5, 10}, false, std::nullopt},
        {{10, 1e300}, false, std::nullopt},
        {{std::nan(""), 10}, false, std::nullopt},
        {{10.5, 3.4}, false, GradientRenderer::Dimensions{11, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GradientRenderer::dimensions(c.size, c.environment), c.expected)
            << c.size.width << "x" << c.size.height;
    }
}

TEST(WorkspaceSceneBackgroundGradientTest, EnvironmentPanoramaIsTwoToOneAndNeverNoisy) {
    auto settings = linearSettings({1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0}, {0, 1});
    // This flag selects the panorama, whose height follows from the width, 768 / 2 = 384, and not
    // from the requested 432.
    settings.linear.isThreeDimensional = true;
    settings.linear.noiseEnabled = true;
    const auto noisy = GradientRenderer::image(settings, {768, 432});
    settings.linear.noiseEnabled = false;
    const auto plain = GradientRenderer::image(settings, {768, 432});
    ASSERT_TRUE(noisy && plain);
    EXPECT_EQ(noisy->width, 768);
    EXPECT_EQ(noisy->height, 384);
    EXPECT_EQ(noisy->bytes, plain->bytes);
}

TEST(WorkspaceSceneBackgroundGradientTest, NoiseIsLaidOverPlainGradientsReproducibly) {
    // Equal end colours give a flat grey, so a difference from the plain picture can only be the
    // noise.
    auto settings = linearSettings({0.5, 0.5, 0.5, 1}, {0.5, 0.5, 0.5, 1}, {0, 0}, {1, 0});
    const auto plain = GradientRenderer::image(settings, {16, 16});
    settings.linear.noiseEnabled = true;
    const auto first = GradientRenderer::image(settings, {16, 16});
    const auto second = GradientRenderer::image(settings, {16, 16});
    ASSERT_TRUE(plain && first && second);
    EXPECT_NE(first->bytes, plain->bytes);
    EXPECT_EQ(first->bytes, second->bytes);
}

// Document points have y running down from the top edge: a gradient from (0, 0) to (1, 1) starts
// at the top-left corner of the picture and ends at the bottom-right; a radial centre near the
// top sits near the top.
TEST(WorkspaceSceneBackgroundGradientTest, DocumentPointsAreRenderedWhereTheyWereSet) {
    const auto linear = GradientRenderer::image(
        linearSettings({0, 0, 1, 1}, {1, 0.5, 0, 1}, {0, 0}, {1, 1}), {40, 40});
    ASSERT_TRUE(linear);
    // The corner pixel's centre is (0.5 + 0.5) / 80 = 0.0125 of the way along, which makes blue
    // about 252 and red about 3. The limits therefore sit near 255 and 0, not on them.
    const auto topLeft = pixel(*linear, 0, 0);
    const auto bottomRight = pixel(*linear, 39, 39);
    EXPECT_GT(topLeft[2], 240);  // blue start
    EXPECT_LT(topLeft[0], 15);
    EXPECT_GT(bottomRight[0], 240);  // orange end
    EXPECT_LT(bottomRight[2], 15);

    scene::SceneBackgroundSettings radial;
    radial.mode = SceneBackgroundMode::radial;
    radial.radial.startColor = {1, 1, 1, 1};
    radial.radial.endColor = {0, 0, 0, 1};
    radial.radial.startPoint = {0.5, 0.2};
    radial.radial.endPoint = {0.5, 0.6};
    // The centre is at row 0.2 * 40 = 8 and the radius is 0.4 * 40 = 16 pixels, so row 32 is past
    // the rim. If y ran upwards, the centre would land on row 32 and both checks would fail.
    const auto image = GradientRenderer::image(radial, {40, 40});
    ASSERT_TRUE(image);
    EXPECT_GT(pixel(*image, 20, 8)[0], 240);  // the centre, near the top
    EXPECT_LT(pixel(*image, 20, 32)[0], 40);
}

TEST(WorkspaceSceneBackgroundGradientTest, PresetDirectionTopPutsTheFirstStopAtTheTop) {
    scene::SceneBackgroundSettings settings;
    settings.mode = SceneBackgroundMode::gradientPreset;
    settings.gradientPreset.presetID = {"Night Fade"};  // top: 0xA18CD1 -> 0xFBC2EB
    // With 100 rows the outer pixel centres are 0.005 from the gradient's ends. The widest channel
    // range, 0xFB - 0xA1 = 90, moves by 0.45 over that distance, within the tolerance of 1.
    const auto image = GradientRenderer::image(settings, {1, 100});
    ASSERT_TRUE(image);
    const auto top = pixel(*image, 0, 0);
    const auto bottom = pixel(*image, 0, 99);
    EXPECT_NEAR(top[0], 0xA1, 1);
    EXPECT_NEAR(top[2], 0xD1, 1);
    EXPECT_NEAR(bottom[0], 0xFB, 1);
    EXPECT_NEAR(bottom[2], 0xEB, 1);
}

TEST(WorkspaceSceneBackgroundGradientTest, UnknownPresetIsThePlainSettingsColourWithoutNoise) {
    scene::SceneBackgroundSettings settings;
    settings.mode = SceneBackgroundMode::gradientPreset;
    settings.gradientPreset.presetID = {"No Such Preset"};
    settings.gradientPreset.noiseEnabled = true;
    // The fallback takes this colour, and 0.2 * 255 = 51 is the green byte expected below. An
    // exact match in every pixel also shows that the requested noise was dropped.
    settings.color = {0, 0.2, 1, 1};
    const auto image = GradientRenderer::image(settings, {6, 4});
    ASSERT_TRUE(image);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(pixel(*image, column, row), (std::array<int, 4>{0, 51, 255, 255}));
        }
    }
}

TEST(WorkspaceSceneBackgroundGradientTest, OtherModesAndCancelledRendersGiveNothing) {
    scene::SceneBackgroundSettings settings;
    settings.mode = SceneBackgroundMode::color;
    EXPECT_FALSE(GradientRenderer::image(settings, {4, 4}));
    // Stopping before the render starts keeps timing out of the test. The settings are otherwise
    // valid, which leaves the token as the only cause of the empty result.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(GradientRenderer::image(linearSettings({1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0}, {1, 1}),
                                         {4, 4}, stop.get_token()));
}

TEST(WorkspaceSceneBackgroundGradientTest, CompositingBlendModes) {
    using Color = WorkspaceSceneBackgroundGradient::Color;
    const Color white{1, 1, 1, 1};
    const Color black{0, 0, 0, 1};
    // The first colour is laid over the second. Colour burn, 1 - (1 - backdrop) / source, becomes
    // 0 / 0 for black over white, and the result expected for that case is 0.
    EXPECT_EQ(Color::compositing(black, white, SceneGradientPresetBlendMode::colorBurn).red, 0);
    EXPECT_EQ(Color::compositing(black, white, SceneGradientPresetBlendMode::screen).red, 1);
    EXPECT_EQ(Color::compositing(black, white, SceneGradientPresetBlendMode::multiply).red, 0);
    EXPECT_EQ(Color::compositing(black, white, SceneGradientPresetBlendMode::lighten).red, 1);
    const Color grey{0.25f, 0.25f, 0.25f, 1};
    // For a dark backdrop overlay is 2 * source * backdrop, here 2 * 0.25 * 0.25 = 0.125.
    EXPECT_FLOAT_EQ(Color::compositing(grey, grey, SceneGradientPresetBlendMode::overlay).red,
                    0.125f);
    // Half-transparent red over opaque blue, normal: alpha 1, channels mixed.
    const Color mixed =
        Color::compositing({1, 0, 0, 0.5f}, {0, 0, 1, 1}, SceneGradientPresetBlendMode::normal);
    EXPECT_FLOAT_EQ(mixed.alpha, 1);
    EXPECT_FLOAT_EQ(mixed.red, 0.5f);
    EXPECT_FLOAT_EQ(mixed.blue, 0.5f);
    // Two clear colours add up to alpha 0, by which straight channels would have to be divided.
    // The result is all zeros, without the white that the inputs carried.
    EXPECT_EQ(Color::compositing({1, 1, 1, 0}, {1, 1, 1, 0}, SceneGradientPresetBlendMode::normal),
              (Color{0, 0, 0, 0}));
}

TEST(WorkspaceSceneBackgroundGradientTest, PreviewRasterSizeAvoidsEnvironmentShapes) {
    using Size = WorkspaceSceneBackgroundProgressiveRasterSize;
    // 160 x 80 would be exactly 2:1, so a row is added. The other results fit a check made after
    // rounding: 600 x 3600 becomes 26.67 x 160, rounds to 27 and is no longer 1:6, while 100 x 600
    // becomes exactly 20 x 120 and is widened to 21.
    EXPECT_EQ(Size::make({1000, 500}, 160), (WorkspaceSceneSize{160, 81}));
    EXPECT_EQ(Size::make({1600, 900}, 160), (WorkspaceSceneSize{160, 90}));
    EXPECT_EQ(Size::make({600, 3600}, 160), (WorkspaceSceneSize{27, 160}));
    EXPECT_EQ(Size::make({100, 600}, 120), (WorkspaceSceneSize{21, 120}));
}

TEST(WorkspaceSceneBackgroundGradientTest, WorkerKeepsTheTwelveMostRecentlyUsedImages) {
    WorkspaceSceneBackgroundGradientWorker worker;
    const auto settings = linearSettings({1, 0, 0, 1}, {0, 0, 1, 1}, {0, 0}, {1, 1});
    const auto first = worker.image(settings, {4, 4});
    ASSERT_TRUE(first);
    // Same key (sizes round alike, unrelated fields differ): the same image object.
    auto other = settings;
    other.radial.noiseEnabled = true;
    other.color = {0, 0, 0, 1};
    // Comparing pointers is what proves a hit: a second render would have equal bytes in another
    // object.
    EXPECT_EQ(worker.image(other, {4.4, 3.6}), first);
    // Sizes 5 to 15 add 11 keys to the one already held, which fills the cache to 12 without
    // evicting anything.
    for (int size = 5; size < 16; ++size) {
        ASSERT_TRUE(worker.image(settings, {static_cast<double>(size), 4}));
    }
    EXPECT_EQ(worker.cachedKeys().size(), 12u);
    // A hit makes the first key the most recent, so the next miss evicts the size-5 image.
    EXPECT_EQ(worker.image(settings, {4, 4}), first);
    ASSERT_TRUE(worker.image(settings, {16, 4}));
    const auto keys = worker.cachedKeys();
    EXPECT_EQ(keys.size(), 12u);
    // Keys are listed from the least to the most recently used, so with size 5 gone the front one
    // is size 6.
    EXPECT_EQ(keys.front().width, 6);
    EXPECT_EQ(worker.image(settings, {4, 4}), first);

    // The worker reports failure as a null pointer, both for settings without a gradient and for a
    // size that cannot be rounded.
    scene::SceneBackgroundSettings color;
    EXPECT_EQ(worker.image(color, {4, 4}), nullptr);
    EXPECT_EQ(worker.image(settings, {std::nan(""), 4}), nullptr);
}

}  // namespace
}  // namespace mirel::canvas
