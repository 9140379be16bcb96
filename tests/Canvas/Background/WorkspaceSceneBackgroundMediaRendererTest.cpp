/*
 * Pins down how the media renderer lays a picture over a background colour: placement by content
 * mode, scale and scroll, then blur and saturation, and the choice between 8-bit and half-float
 * output. Small pictures with results worked out by hand fix what each setting means. Larger,
 * irregular ones compare routes that must agree, such as composing a frame from its bytes against
 * composing its converted copy, or sampling a placement against drawing it. Source pictures hold
 * premultiplied linear floats and results hold straight alpha, so results are read back as linear
 * values where colours are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundRasterSize.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {
namespace {

using MediaRenderer = WorkspaceSceneBackgroundMediaRenderer;
using scene::SceneBackgroundMediaContentMode;
using Presentation = scene::SceneBackgroundMediaPresentation;
using RGBA = std::array<float, 4>;

// Channels of 0 and 1 are the same in sRGB and in linear light, so these serve both as source
// pixels and as expected results. The red and blue pictures contain no green, so a green pixel in
// their output can only be background.
constexpr RGBA kRed{1, 0, 0, 1};
constexpr RGBA kBlue{0, 0, 1, 1};
const scene::SceneBackgroundColor kGreenBackground{0, 1, 0, 1};
constexpr RGBA kGreen{0, 1, 0, 1};

// A picture whose rows are filled by `colourOfRow` (linear, opaque).
WorkspaceSceneBackgroundSourceImage picture(int width, int height,
                                            const std::function<RGBA(int, int)>& colourAt) {
    WorkspaceSceneBackgroundSourceImage image;
    image.width = width;
    image.height = height;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const RGBA c = colourAt(column, row);
            // Source pixels are premultiplied, yet the values go in unchanged. That is valid for
            // the colours used in these tests, which are either opaque or zero in all four
            // channels.
            image.pixels.insert(image.pixels.end(), c.begin(), c.end());
        }
    }
    return image;
}

// The pixel as linear colour and straight alpha, from either format the renderer writes.
RGBA at(const engine::ImageData& image, int column, int row) {
    RGBA result{};
    const std::size_t index = static_cast<std::size_t>(row) * image.width + column;
    if (image.format == engine::PixelFormat::rgba8SRGB) {
        for (std::size_t k = 0; k < 4; ++k) {
            const float code = image.bytes[index * 4 + k] / 255.0f;
            // Alpha is coverage, not light, so it skips the sRGB curve.
            result[k] = k < 3 ? engine::srgbToLinear(code) : code;
        }
        return result;
    }
    for (std::size_t k = 0; k < 4; ++k) {
        std::uint16_t half = 0;
        // Copying avoids reading a 16-bit value through a byte pointer. A pixel takes 8 bytes, so
        // channel 1 of pixel 1 starts at (4 + 1) * 2 = 10.
        std::memcpy(&half,
                    image.bytes.data() +
                        ((static_cast<std::size_t>(row) * image.width + column) * 4 + k) * 2,
                    2);
        result[k] = floatFromHalf(half);
    }
    return result;
}

void expectColour(const RGBA& actual, const RGBA& expected, const char* where) {
    for (std::size_t k = 0; k < 4; ++k) {
        // The tolerance leaves room for 8-bit rounding. The sRGB curve is steepest near white,
        // where half a code is about 0.0045 in linear light.
        EXPECT_NEAR(actual[k], expected[k], 0.01) << where << " channel " << k;
    }
}

// The other settings keep their defaults, and callers rely on those meaning no blur and no change
// of saturation.
Presentation presentation(SceneBackgroundMediaContentMode mode, double scale = 1) {
    Presentation p;
    p.contentMode = mode;
    p.scale = scale;
    return p;
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, RasterSizesKeepOutOfEnvironmentShapes) {
    using Size = WorkspaceSceneBackgroundRasterSize;
    // The longer side becomes 768, for small sizes as well: 100 x 600 grows to 128 x 768. A result
    // of exactly 2:1, 6:1 or 1:6 then gains one pixel on its shorter side, so 768 x 384 becomes
    // 768 x 385. The upright 1:2 shape is left alone.
    EXPECT_EQ(Size::preview({1920, 960}), (WorkspaceSceneSize{768, 385}));
    EXPECT_EQ(Size::preview({960, 1920}), (WorkspaceSceneSize{384, 768}));
    EXPECT_EQ(Size::preview({3000, 500}), (WorkspaceSceneSize{768, 129}));
    EXPECT_EQ(Size::preview({100, 600}), (WorkspaceSceneSize{129, 768}));
    // An empty or infinite side has no aspect ratio to keep, so there is no preview size.
    EXPECT_FALSE(Size::preview({0, 500}));
    EXPECT_FALSE(Size::preview({INFINITY, 500}));
    // 1920 / 320 is exactly 6, so this full-size raster gains a row as the previews do.
    EXPECT_EQ(Size::avoidingEnvironmentMapDimensions({1920, 320}), (WorkspaceSceneSize{1920, 321}));
    EXPECT_EQ(Size::avoidingEnvironmentMapDimensions({1080, 1920}),
              (WorkspaceSceneSize{1080, 1920}));
    // A side this large must come back unchanged, although it does not fit an integer type.
    EXPECT_EQ(Size::avoidingEnvironmentMapDimensions({1e300, 5}), (WorkspaceSceneSize{1e300, 5}));
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, FitLeavesBarsFillCoversStretchIgnoresAspect) {
    const auto square = picture(2, 2, [](int, int) { return kRed; });
    const auto fit =
        MediaRenderer::image(square, presentation(SceneBackgroundMediaContentMode::fit),
                             kGreenBackground, {8, 4}, std::nullopt);
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->format, engine::PixelFormat::rgba8SRGB);
    // The square is scaled by 4 / 2 = 2 to 4 x 4 and centred in the 8 columns, covering columns 2
    // to 5. The checks at 2 and 5 sit right on its edges and would catch a placement that is off
    // by one.
    expectColour(at(*fit, 0, 1), kGreen, "fit left bar");
    expectColour(at(*fit, 1, 2), kGreen, "fit left bar");
    expectColour(at(*fit, 2, 0), kRed, "fit picture");
    expectColour(at(*fit, 5, 3), kRed, "fit picture");
    expectColour(at(*fit, 7, 2), kGreen, "fit right bar");

    for (const auto mode :
         {SceneBackgroundMediaContentMode::fill, SceneBackgroundMediaContentMode::stretch}) {
        const auto covered = MediaRenderer::image(square, presentation(mode), kGreenBackground,
                                                  {8, 4}, std::nullopt);
        ASSERT_TRUE(covered);
        for (int column = 0; column < 8; ++column) {
            expectColour(at(*covered, column, 0), kRed, "covered");
        }
    }

    // Fill crops a wide picture to its middle; stretch squeezes it whole.
    const auto bands =
        picture(6, 1, [](int column, int) { return column == 2 || column == 3 ? kBlue : kRed; });
    // The height decides here: a scale of 2 makes the bands 12 x 2, and 5 columns are cut from
    // each side. The two output pixels sample the source at x = 2.75 and 3.25, both between the
    // centres of the blue columns.
    const auto fill =
        MediaRenderer::image(bands, presentation(SceneBackgroundMediaContentMode::fill),
                             kGreenBackground, {2, 2}, std::nullopt);
    const auto stretch =
        MediaRenderer::image(bands, presentation(SceneBackgroundMediaContentMode::stretch),
                             kGreenBackground, {2, 2}, std::nullopt);
    ASSERT_TRUE(fill && stretch);
    expectColour(at(*fill, 0, 0), kBlue, "fill");
    expectColour(at(*fill, 1, 1), kBlue, "fill");
    // Stretched, an output pixel spans three source columns. Its centre falls at x = 1.5 on the
    // left and 4.5 on the right, the middles of red columns 1 and 4, so no blue is mixed in.
    expectColour(at(*stretch, 0, 1), kRed, "stretch");
    expectColour(at(*stretch, 1, 0), kRed, "stretch");
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, ScaleShrinksAroundTheCentre) {
    const auto square = picture(4, 4, [](int, int) { return kRed; });
    // Fitting alone would double the picture to 8 x 8. The scale of 0.5 brings it back to 4 x 4,
    // covering rows and columns 2 to 5.
    const auto half =
        MediaRenderer::image(square, presentation(SceneBackgroundMediaContentMode::fit, 0.5),
                             kGreenBackground, {8, 8}, std::nullopt);
    ASSERT_TRUE(half);
    expectColour(at(*half, 1, 1), kGreen, "outside");
    expectColour(at(*half, 3, 3), kRed, "inside");
    expectColour(at(*half, 4, 4), kRed, "inside");
    expectColour(at(*half, 6, 6), kGreen, "outside");

    // A scale of 0 is not an error: nothing of the picture is drawn, and the result is the plain
    // background.
    const auto none =
        MediaRenderer::image(square, presentation(SceneBackgroundMediaContentMode::fit, 0),
                             kGreenBackground, {3, 3}, std::nullopt);
    ASSERT_TRUE(none);
    expectColour(at(*none, 1, 1), kGreen, "background alone");
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, ScrollProgressChoosesThePartOfATallPicture) {
    // Filling 4 x 4 keeps this picture at its own size with 12 rows to spare. Progress 0 shows
    // rows 0 to 3, progress 1 rows 12 to 15, and no progress the middle rows 6 to 9, which
    // straddle the change from red to blue at row 8.
    const auto tall = picture(4, 16, [](int, int row) { return row < 8 ? kRed : kBlue; });
    const auto render = [&](std::optional<double> progress) {
        auto image = MediaRenderer::image(tall, presentation(SceneBackgroundMediaContentMode::fill),
                                          kGreenBackground, {4, 4}, progress);
        EXPECT_TRUE(image);
        return *image;
    };
    const auto top = render(0.0);
    expectColour(at(top, 0, 0), kRed, "progress 0");
    expectColour(at(top, 0, 3), kRed, "progress 0");
    const auto bottom = render(1.0);
    expectColour(at(bottom, 2, 0), kBlue, "progress 1");
    // Progress beyond 1 is clamped to the bottom, so it cannot scroll the picture out of view.
    EXPECT_EQ(render(2.0).bytes, bottom.bytes);
    const auto middle = render(std::nullopt);
    expectColour(at(middle, 0, 0), kRed, "centred");
    expectColour(at(middle, 0, 3), kBlue, "centred");
    // NaN passes through ordinary clamping, so it needs handling of its own: it counts as no
    // progress and gives the centred picture.
    EXPECT_EQ(render(NAN).bytes, middle.bytes);
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, BlurAndSaturationApplyOnlyBeyondTheirThresholds) {
    const auto edge = picture(8, 1, [](int column, int) { return column < 4 ? kRed : kBlue; });
    auto p = presentation(SceneBackgroundMediaContentMode::stretch);
    // Both values are just off neutral and must be treated as neutral, which leaves the edge
    // between columns 3 and 4 sharp.
    p.blurRadius = 0.01;
    p.saturation = 1.00005;
    const auto sharp = MediaRenderer::image(edge, p, kGreenBackground, {8, 1}, std::nullopt);
    ASSERT_TRUE(sharp);
    expectColour(at(*sharp, 3, 0), kRed, "no blur");
    expectColour(at(*sharp, 4, 0), kBlue, "no blur");

    p.blurRadius = 2;
    const auto blurred = MediaRenderer::image(edge, p, kGreenBackground, {8, 1}, std::nullopt);
    ASSERT_TRUE(blurred);
    const RGBA nearEdge = at(*blurred, 3, 0);
    // Column 3 is the last red one, so blue there can only have come across the edge. Red and blue
    // add up to 1 on both sides of it, and a blur whose weights add up to 1 keeps that sum.
    EXPECT_GT(nearEdge[2], 0.1);
    EXPECT_LT(nearEdge[0], 0.9);
    EXPECT_NEAR(nearEdge[0] + nearEdge[2], 1, 0.01);  // blurring keeps the total

    p.blurRadius = 0;
    p.saturation = 0;
    const auto grey = MediaRenderer::image(edge, p, kGreenBackground, {8, 1}, std::nullopt);
    ASSERT_TRUE(grey);
    // Without saturation a colour falls to its luminance, taken in linear light. Pure red leaves
    // just its own weight, 0.2125, in all three channels.
    expectColour(at(*grey, 0, 0), {0.2125f, 0.2125f, 0.2125f, 1}, "desaturated red");
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, TransparentPixelsShowTheBackgroundColour) {
    const auto clear = picture(2, 2, [](int, int) { return RGBA{0, 0, 0, 0}; });
    const auto image =
        MediaRenderer::image(clear, presentation(SceneBackgroundMediaContentMode::fill),
                             {1, 1, 1, 0.5}, {2, 2}, std::nullopt);
    ASSERT_TRUE(image);
    // The colour stays at 1 beside an alpha of 0.5. A premultiplied result would read 0.5 in every
    // channel.
    expectColour(at(*image, 0, 0), {1, 1, 1, 0.5f}, "straight alpha background");
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, RefusesEmptyInputsAndStopsWhenCancelled) {
    const auto square = picture(2, 2, [](int, int) { return kRed; });
    const auto fill = presentation(SceneBackgroundMediaContentMode::fill);
    EXPECT_FALSE(MediaRenderer::image(WorkspaceSceneBackgroundSourceImage{}, fill, kGreenBackground,
                                      {4, 4}, std::nullopt));
    // A side below one pixel is refused before rounding: 0.9 would round to 1 and still gives
    // nothing.
    EXPECT_FALSE(MediaRenderer::image(square, fill, kGreenBackground, {0.4, 4}, std::nullopt));
    EXPECT_FALSE(MediaRenderer::image(square, fill, kGreenBackground, {4, 0.9}, std::nullopt));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(MediaRenderer::image(square, fill, kGreenBackground, {4, 4}, std::nullopt,
                                      stop.get_token()));
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, LargePicturesAreReducedBeforeDrawing) {
    // A fine checkerboard drawn small averages to grey instead of aliasing.
    const auto checker = picture(512, 512, [](int column, int row) {
        return (column + row) % 2 == 0 ? RGBA{1, 1, 1, 1} : RGBA{0, 0, 0, 1};
    });
    const auto image =
        MediaRenderer::image(checker, presentation(SceneBackgroundMediaContentMode::fill),
                             kGreenBackground, {16, 16}, std::nullopt);
    ASSERT_TRUE(image);
    // Each output pixel stands for a block of 32 x 32 source pixels, half of them white, whose
    // mean is 0.5 in linear light. Averaging sRGB codes instead would come out at about 0.21 once
    // converted to linear.
    expectColour(at(*image, 7, 9), {0.5f, 0.5f, 0.5f, 1}, "averaged");
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, QuarterTurnTransformsAreExact) {
    // 2 x 1: red then blue. A quarter turn (a 0, b 1, c -1, d 0) makes it 1 x 2.
    const auto wide = picture(2, 1, [](int column, int) { return column == 0 ? kRed : kBlue; });
    // With no translation the turn maps (x, y) to (-y, x), which puts the picture at x = -1...0.
    // The result still begins with the red pixel, so it is placed by its bounds and not by the raw
    // offset.
    const auto turned = wide.transformed({0, 1, -1, 0, 0, 0});
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 1);
    EXPECT_EQ(turned->height, 2);
    EXPECT_EQ(turned->pixels[0], 1);  // red on top
    // Index 6 is the blue channel of the second pixel, 4 + 2.
    EXPECT_EQ(turned->pixels[6], 1);  // blue below
    // A transform of zeros has no inverse, so there is no picture to return.
    EXPECT_FALSE(wide.transformed({0, 0, 0, 0, 0, 0}));
}

TEST(WorkspaceSceneBackgroundMediaRendererTest,
     EightBitPicturesKeepTheirCodesAndHDRKeepsHalfFloats) {
    // Every 8-bit sRGB code drawn one to one comes back as itself.
    engine::ImageData codes{256, 1, engine::PixelFormat::rgba8SRGB, 1, {}};
    // Red and blue climb through the codes while green falls, so each code occurs in each colour
    // channel.
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<std::uint8_t>(i);
        codes.bytes.insert(codes.bytes.end(), {c, static_cast<std::uint8_t>(255 - i), c, 255});
    }
    const auto source = WorkspaceSceneBackgroundSourceImage::fromImageData(codes);
    ASSERT_TRUE(source);
    const auto stretch = presentation(SceneBackgroundMediaContentMode::stretch);
    const auto same =
        MediaRenderer::image(*source, stretch, kGreenBackground, {256, 1}, std::nullopt);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->format, engine::PixelFormat::rgba8SRGB);
    // The codes go to linear floats and back. Equality of the bytes requires that the two
    // conversions undo each other for all 256 values and that drawing one to one mixes no
    // neighbours.
    EXPECT_EQ(same->bytes, codes.bytes);

    // Values beyond 0...1, from an HDR picture or from saturation pushed past the gamut, are kept.
    const auto bright = picture(2, 1, [](int column, int) {
        return column == 0 ? RGBA{4, 0.5f, 0, 1} : kRed;
    });
    const auto hdr = MediaRenderer::image(bright, stretch, kGreenBackground, {2, 1}, std::nullopt);
    ASSERT_TRUE(hdr);
    // One value out of range switches the whole image to half floats, including the ordinary red
    // pixel beside it.
    EXPECT_EQ(hdr->format, engine::PixelFormat::rgba16Float);
    expectColour(at(*hdr, 0, 0), {4, 0.5f, 0, 1}, "HDR value");
    expectColour(at(*hdr, 1, 0), kRed, "in range beside it");
    auto vivid = stretch;
    // Saturation moves a colour away from its grey, 0.2125 for red. At 2 that puts green at 0.2125
    // + 2 * (0 - 0.2125) = -0.2125, outside what 8 bits can store, although the source was in
    // range.
    vivid.saturation = 2;
    const auto boosted = MediaRenderer::image(picture(1, 1, [](int, int) { return kRed; }), vivid,
                                              kGreenBackground, {1, 1}, std::nullopt);
    ASSERT_TRUE(boosted);
    EXPECT_EQ(boosted->format, engine::PixelFormat::rgba16Float);
    EXPECT_LT(at(*boosted, 0, 0)[1], 0);  // pushed below zero, not clamped
}

// A frame composed from its own pixels gives exactly what composing its converted picture gives,
// whether it is drawn whole, near its own size (its rows converted as they are sampled), enlarged,
// scrolled, cropped at its sides by fill, reduced by a factor that leaves partial blocks at its
// edges, reduced to a single pixel, filtered, or scaled; from every pixel format, in 8-bit sRGB
// with straight alpha and in half floats beyond 0...1. A frame that cannot be converted is refused.
TEST(WorkspaceSceneBackgroundMediaRendererTest, FramesComposeAsTheirConvertedPictures) {
    // The frame sizes are odd numbers, so reducing them by a whole factor such as 2 leaves
    // incomplete blocks at the right and bottom edges. Every third pixel is translucent.
    engine::ImageData eightBit{37, 23, engine::PixelFormat::rgba8SRGB, 1, {}};
    for (int i = 0; i < eightBit.width * eightBit.height; ++i) {
        eightBit.bytes.insert(
            eightBit.bytes.end(),
            {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13 + 5),
             static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 3 ? 255 : 96)});
    }
    engine::ImageData bright{19, 11, engine::PixelFormat::rgba16Float, 1, {}};
    for (int i = 0; i < bright.width * bright.height; ++i) {
        // Red runs up to 0.25 * 16 = 4 and blue to 2.08, so this frame exercises values beyond
        // 0...1.
        for (const float value : {0.25f * static_cast<float>(i % 17), 0.5f, 0.01f * i, 1.0f}) {
            const std::uint16_t half = halfFromFloat(value);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&half);
            bright.bytes.insert(bright.bytes.end(), bytes, bytes + 2);
        }
    }
    engine::ImageData linear{23, 29, engine::PixelFormat::rgba8Linear, 1, {}};
    // The casts wrap modulo 256, which scatters the colours. Alpha steps through 255, 215, 175,
    // 135 and 95.
    for (int i = 0; i < linear.width * linear.height; ++i) {
        linear.bytes.insert(
            linear.bytes.end(),
            {static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(i * 3 + 1),
             static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - (i % 5) * 40)});
    }
    // Floats with values a picture should not hold: NaN, infinities, alpha beyond 0...1.
    engine::ImageData floats{13, 17, engine::PixelFormat::rgba32Float, 1, {}};
    for (int i = 0; i < floats.width * floats.height; ++i) {
        const float odd[] = {NAN, INFINITY, -0.5f, 1.5f};
        // The odd values enter red at every seventh pixel and alpha at every fifth. Dividing i by
        // 5 before taking the remainder lets alpha step through all four of them in turn.
        const float values[] = {i % 7 == 0 ? odd[i % 4] : 0.03f * static_cast<float>(i % 31), 0.5f,
                                static_cast<float>(i % 3) * 0.4f,
                                i % 5 == 0 ? odd[(i / 5) % 4] : 0.75f};
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(values);
        floats.bytes.insert(floats.bytes.end(), bytes, bytes + sizeof values);
    }
    auto blurred = presentation(SceneBackgroundMediaContentMode::fill);
    blurred.blurRadius = 2;
    auto saturated = presentation(SceneBackgroundMediaContentMode::fit);
    saturated.saturation = 1.5;
    auto fillSaturated = presentation(SceneBackgroundMediaContentMode::fill);
    fillSaturated.saturation = 0.4;
    const struct {
        Presentation presentation;
        WorkspaceSceneSize raster;
        std::optional<double> scroll;
    } cases[] = {
        {presentation(SceneBackgroundMediaContentMode::stretch), {40, 30}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {9, 7}, 0.25},
        {presentation(SceneBackgroundMediaContentMode::fit), {5, 5}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::stretch), {1, 1}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill, 0.3), {12, 12}, std::nullopt},
        {blurred, {8, 6}, std::nullopt},
        {saturated, {16, 10}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {31, 20}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fit), {27, 33}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::stretch), {25, 13}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {101, 67}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fit, 1.7), {29, 21}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill, 1.4), {9, 11}, 0.8},
        {presentation(SceneBackgroundMediaContentMode::fill), {8, 60}, 0.0},
        {presentation(SceneBackgroundMediaContentMode::fill), {8, 60}, 1.0},
        {presentation(SceneBackgroundMediaContentMode::fit, 2.5), {3, 2}, 0.5},
        {presentation(SceneBackgroundMediaContentMode::fill), {4, 9}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {3, 17}, 0.5},
        {fillSaturated, {4, 9}, std::nullopt},
        {fillSaturated, {12, 30}, std::nullopt},
    };
    // Every frame meets every case, and because the frames differ in shape and size, one raster
    // enlarges some of them and reduces others.
    for (const engine::ImageData* frame : {&eightBit, &bright, &linear, &floats}) {
        const auto converted = WorkspaceSceneBackgroundSourceImage::fromImageData(*frame);
        ASSERT_TRUE(converted);
        for (const auto& testCase : cases) {
            SCOPED_TRACE(testCase.raster.width);
            // The overload taking the raw frame is compared with the one taking converted floats.
            // Byte equality leaves no room for another order of rounding, so a change to the
            // arithmetic of one route has to be made in the other as well.
            const auto direct = MediaRenderer::image(
                *frame, testCase.presentation, kGreenBackground, testCase.raster, testCase.scroll);
            const auto expected =
                MediaRenderer::image(*converted, testCase.presentation, kGreenBackground,
                                     testCase.raster, testCase.scroll);
            ASSERT_TRUE(direct);
            ASSERT_TRUE(expected);
            EXPECT_EQ(direct->format, expected->format);
            EXPECT_EQ(direct->bytes, expected->bytes);
        }
    }
    // The loop would also pass if both routes cut bright values down to 8 bits. This check rules
    // that out.
    EXPECT_EQ(MediaRenderer::image(bright, presentation(SceneBackgroundMediaContentMode::stretch),
                                   kGreenBackground, {19, 11}, std::nullopt)
                  ->format,
              engine::PixelFormat::rgba16Float);
    // The header still claims 37 x 23 pixels, or 3404 bytes, while 16 remain. The size has to be
    // checked before any pixel is read, or the conversion would run past the buffer.
    engine::ImageData truncated = eightBit;
    truncated.bytes.resize(16);
    EXPECT_FALSE(MediaRenderer::image(truncated,
                                      presentation(SceneBackgroundMediaContentMode::fill),
                                      kGreenBackground, {4, 4}, std::nullopt));
}

// An opaque picture that covers the raster gets a placement, and sampling it there (bilinear,
// edges clamped, in linear light) gives every composed pixel: shown as it is through texture
// coordinates, it is the composed picture. Where the composition does more (a background shows,
// a blur, a saturation change) or cannot be made, there is no placement.
TEST(WorkspaceSceneBackgroundMediaRendererTest, DirectPlacementsShowWhatCompositionDraws) {
    // The picture is opaque and its values stay within 0...1. Red changes along x and green along
    // y, so an error in either direction of the placement shows in its own channel.
    const auto source = picture(24, 18, [](int column, int row) {
        return RGBA{0.02f + 0.04f * static_cast<float>(column),
                    0.9f - 0.045f * static_cast<float>(row),
                    static_cast<float>((column * 7 + row * 3) % 11) / 11.0f, 1};
    });
    // Works as a texture lookup would, with x and y in source pixels. Texel centres lie at halves,
    // hence the 0.5 taken off: x = 0.2 clamps to column 0, and x = 24 becomes 23.5 and clamps to
    // column 23.
    const auto sampled = [&](double x, double y) {
        const double fx = std::clamp(x - 0.5, 0.0, source.width - 1.0);
        const double fy = std::clamp(y - 0.5, 0.0, source.height - 1.0);
        const int x0 = static_cast<int>(fx);
        const int y0 = static_cast<int>(fy);
        // The right and lower neighbours are limited to the last column and row, where the two
        // samples become the same texel.
        const int x1 = std::min(x0 + 1, source.width - 1);
        const int y1 = std::min(y0 + 1, source.height - 1);
        const auto texel = [&](int column, int row, std::size_t k) {
            return source.pixels[(static_cast<std::size_t>(row) * source.width + column) * 4 + k];
        };
        RGBA result{};
        for (std::size_t k = 0; k < 4; ++k) {
            const double top = texel(x0, y0, k) + (texel(x1, y0, k) - texel(x0, y0, k)) * (fx - x0);
            const double bottom =
                texel(x0, y1, k) + (texel(x1, y1, k) - texel(x0, y1, k)) * (fx - x0);
            result[k] = static_cast<float>(top + (bottom - top) * (fy - y0));
        }
        return result;
    };
    const struct {
        Presentation presentation;
        WorkspaceSceneSize raster;
        std::optional<double> scroll;
    } placed[] = {
        {presentation(SceneBackgroundMediaContentMode::fill), {24, 18}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {13, 20}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fill), {30, 12}, 0.0},
        {presentation(SceneBackgroundMediaContentMode::fill), {30, 12}, 0.7},
        {presentation(SceneBackgroundMediaContentMode::stretch), {17, 29}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fit), {20, 15}, std::nullopt},
        {presentation(SceneBackgroundMediaContentMode::fit, 1.5), {20, 20}, 0.25},
        {presentation(SceneBackgroundMediaContentMode::fill, 1.3), {22, 16}, 1.0},
    };
    for (const auto& c : placed) {
        SCOPED_TRACE(::testing::Message() << c.raster.width << "x" << c.raster.height << " mode "
                                          << static_cast<int>(c.presentation.contentMode));
        // Only the picture's dimensions go in, not its pixels, so this call cannot tell whether
        // the picture is opaque. The caller has to know that before showing the picture in place
        // of the composition.
        const auto placement = MediaRenderer::directPlacement(source.width, source.height,
                                                              c.presentation, c.raster, c.scroll);
        ASSERT_TRUE(placement);
        const auto composed =
            MediaRenderer::image(source, c.presentation, kGreenBackground, c.raster, c.scroll);
        ASSERT_TRUE(composed);
        for (int row = 0; row < composed->height; ++row) {
            for (int column = 0; column < composed->width; ++column) {
                const double s = (column + 0.5) / composed->width;
                const double t = (row + 0.5) / composed->height;
                // The placement is the picture's rectangle in units of the raster, and this
                // inverts it. Filling 30 x 12 makes the picture 30 x 22.5, a height of 1.875; at
                // progress 0.7 the top is -0.7 * 10.5 / 12 = -0.6125. Row 0, at t = 0.0417, then
                // samples source row 0.6542 / 1.875 * 18 = 6.28.
                const RGBA expected =
                    sampled((s - placement->left) / placement->width * source.width,
                            (t - placement->top) / placement->height * source.height);
                expectColour(at(*composed, column, row), expected, "placed pixel");
            }
        }
    }
    auto blurred = presentation(SceneBackgroundMediaContentMode::fill);
    blurred.blurRadius = 1;
    auto saturated = presentation(SceneBackgroundMediaContentMode::stretch);
    saturated.saturation = 1.2;
    // The first three rows leave background in view: fit draws 20 x 15 in 20 x 20, and the scales
    // below 1 pull the picture in from the edges. The next two change the pixels themselves. The
    // last three have a raster that is too small, one that is too large and a scale that is no
    // number.
    const struct {
        Presentation presentation;
        WorkspaceSceneSize raster;
    } composedOnly[] = {
        {presentation(SceneBackgroundMediaContentMode::fit), {20, 20}},  // bars above and below
        {presentation(SceneBackgroundMediaContentMode::fill, 0.9), {24, 18}},
        {presentation(SceneBackgroundMediaContentMode::stretch, 0.5), {10, 10}},
        {blurred, {24, 18}},
        {saturated, {24, 18}},
        {presentation(SceneBackgroundMediaContentMode::fill), {0.4, 10}},
        {presentation(SceneBackgroundMediaContentMode::fill), {20000, 10}},
        {presentation(SceneBackgroundMediaContentMode::fill, NAN), {20, 10}},
    };
    for (const auto& c : composedOnly) {
        SCOPED_TRACE(c.raster.width);
        EXPECT_FALSE(MediaRenderer::directPlacement(source.width, source.height, c.presentation,
                                                    c.raster, std::nullopt));
    }
    // A picture without width is refused, as the scale would need a division by it.
    EXPECT_FALSE(MediaRenderer::directPlacement(
        0, 18, presentation(SceneBackgroundMediaContentMode::fill), {24, 18}, std::nullopt));
}

// Each 8-bit code converts to its linear value (sRGB colour, or linear data) times its alpha, and
// floats lose non-finite values and out-of-range alpha, wherever a run of pixels starts.
TEST(WorkspaceSceneBackgroundMediaRendererTest, PixelsConvertToPremultipliedLinearFloats) {
    for (const engine::PixelFormat format :
         {engine::PixelFormat::rgba8SRGB, engine::PixelFormat::rgba8Linear}) {
        engine::ImageData codes{256, 5, format, 1, {}};
        // One row of the image is used for each alpha: both ends of the range, their neighbours
        // and a middle value. The row with alpha 0 must turn every colour into zeros.
        const int alphas[] = {255, 0, 1, 128, 254};
        for (const int alpha : alphas) {
            for (int i = 0; i < 256; ++i) {
                codes.bytes.insert(
                    codes.bytes.end(),
                    {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                     static_cast<std::uint8_t>(i ^ 0x5a), static_cast<std::uint8_t>(alpha)});
            }
        }
        const auto linearOf = [&](int code) {
            const float unit = static_cast<float>(code) / 255.0f;
            return format == engine::PixelFormat::rgba8SRGB ? engine::srgbToLinear(unit) : unit;
        };
        // The run starts 7 pixels into the second row, so it neither begins on a row boundary nor
        // has a count divisible by 4 (1280 - 263 = 1017). Code that handles pixels in groups has
        // to deal with the leftover one.
        const std::size_t first = 256 + 7;
        std::vector<float> out((codes.bytes.size() / 4 - first) * 4);
        // The start and the count are in pixels, not bytes or floats, and the output must have
        // room for four floats per pixel.
        WorkspaceSceneBackgroundSourceImage::convertPixels(codes, first, out.size() / 4,
                                                           out.data());
        for (std::size_t i = 0; i < out.size() / 4; ++i) {
            const std::uint8_t* pixel = codes.bytes.data() + (first + i) * 4;
            const float alpha = static_cast<float>(pixel[3]) / 255.0f;
            for (std::size_t k = 0; k < 3; ++k) {
                // The comparison is exact, so the order of operations is fixed: divide by 255,
                // apply the curve, then multiply by alpha.
                ASSERT_EQ(out[i * 4 + k], linearOf(pixel[k]) * alpha) << i << " channel " << k;
            }
            ASSERT_EQ(out[i * 4 + 3], alpha) << i;
        }
    }
    const float straight[] = {0.5f, NAN,  -INFINITY, 0.5f, 2.0f, 1.0f, 0.25f, 1.5f,
                              1.0f, 1.0f, 1.0f,      NAN,  0.8f, 0.4f, 0.2f,  -1.0f};
    engine::ImageData floats{4, 1, engine::PixelFormat::rgba32Float, 1, {}};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(straight);
    floats.bytes.assign(bytes, bytes + sizeof straight);
    float out[16];
    WorkspaceSceneBackgroundSourceImage::convertPixels(floats, 0, 4, out);
    // The first pixel's 0.5 is halved by its alpha, and its NaN and infinity become 0. The second
    // keeps a colour of 2 while its alpha of 1.5 is cut to 1. In the last two, alpha of NaN and of
    // -1 becomes 0, which clears the whole pixel.
    const float expected[] = {0.25f, 0, 0, 0.5f, 2, 1, 0.25f, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
    }
}

TEST(WorkspaceSceneBackgroundMediaRendererTest, HalfFloatConversionRoundTrips) {
    // Each value is exactly representable as a half float, so equality is a fair demand. 65504 is
    // the largest finite half, and 6.1035156e-05 is 2 to the power of -14, the smallest normal
    // one.
    for (const float value : {0.0f, 1.0f, -2.5f, 0.333251953125f, 65504.0f, 6.1035156e-05f}) {
        EXPECT_EQ(floatFromHalf(halfFromFloat(value)), value);
    }
    // Values past the largest half become infinity and do not wrap to a smaller number.
    EXPECT_TRUE(std::isinf(floatFromHalf(halfFromFloat(1e6f))));
    // NaN is unequal even to itself, so it cannot join the equality loop above.
    EXPECT_TRUE(std::isnan(floatFromHalf(halfFromFloat(NAN))));
}

}  // namespace
}  // namespace mirel::canvas
