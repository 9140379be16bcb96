/*
 * Writes a four-frame animation with the real encoder and stream writer, plays it in the browser,
 * and compares the colour drawn for each frame with the colour put in. The animation and the
 * report share one temporary folder that lives as long as the test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"
#include "Mirel/Render/Web/LottieStreamWriter.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Render/Web/LottiePlayer.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

engine::ImageData solid(std::array<std::uint8_t, 4> rgba) {
    engine::ImageData image{64, 48, engine::PixelFormat::rgba8SRGB, 1, {}};
    // Appends four bytes per pixel, so the image ends with 64 * 48 * 4 = 12,288 bytes, rows
    // tightly packed.
    for (int pixel = 0; pixel < 64 * 48; ++pixel) {
        image.bytes.insert(image.bytes.end(), rgba.begin(), rgba.end());
    }
    return image;
}

// Our web export plays in lottie-web's canvas renderer in headless Chromium: it loads without
// script errors, plays on its own, and every frame shows its own embedded image (JPEG and PNG,
// transparency kept).
TEST(LottiePlayerTest, WebExportPlaysInLottieWebInHeadlessChromium) {
    // The macro can return from the function it stands in, so it has to be in the test body
    // itself, before any work.
    MIREL_SKIP_UNLESS_LOTTIE_PLAYER();

    struct Frame {
        std::array<std::uint8_t, 4> color;
        RasterFrameFormat format;
    };
    // The colours all differ, so a frame shown at the wrong time fails. The transparent one is a
    // PNG because JPEG carries no alpha.
    const std::vector<Frame> frames{
        {{255, 0, 0, 255}, RasterFrameFormat::jpeg},
        {{0, 255, 0, 255}, RasterFrameFormat::png},
        {{0, 0, 255, 255}, RasterFrameFormat::jpeg},
        {{0, 0, 0, 0}, RasterFrameFormat::png},
    };
    ::mirel::testing::TemporaryDirectory folder;
    const auto animation = folder.path() / "animation.json";
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    LottieStreamWriter writer(animation, 64, 48, 12, static_cast<int>(frames.size()),
                              LottieStreamWriter::kMaximumWebOutputByteCount);
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const std::vector<engine::ImageData> samples{solid(frames[index].color)};
        writer.appendFrame(encoder.data(samples, frames[index].format, 0.9, {}),
                           mimeType(frames[index].format), static_cast<int>(index), {});
    }
    writer.finish({});

    const std::optional<scene::JSONValue> report =
        testing::playInLottiePlayer(animation, folder.path());
    ASSERT_TRUE(report) << "the player did not run";
    // The whole report is printed with a failed check, since the browser is gone by then.
    const std::string text = scene::LosslessJSONValueCodec::encode(*report);
    const scene::JSONObject* object = report->object();
    ASSERT_NE(object, nullptr) << text;
    EXPECT_EQ(object->at("errors").array()->size(), 0u) << text;
    EXPECT_EQ(object->at("loaded"), scene::JSONValue(true)) << text;
    EXPECT_EQ(object->at("totalFrames").int64Value(), 4) << text;
    // A report without a number here counts as 0 and fails the strict comparison.
    EXPECT_GT(object->at("playedTo").doubleValue().value_or(0), 0) << "free playback stalled";
    const scene::JSONArray& drawn = *object->at("frames").array();
    ASSERT_EQ(drawn.size(), frames.size()) << text;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        SCOPED_TRACE(index);
        const scene::JSONArray& pixel = *drawn[index].array();
        for (std::size_t channel = 0; channel < 4; ++channel) {
            // JPEG at quality 0.9 is lossy, so a channel may be off by up to 12: red 255 passes
            // from 243 upwards.
            EXPECT_NEAR(pixel[channel].doubleValue().value_or(-1), frames[index].color[channel], 12)
                << text;
        }
    }
}

}  // namespace
}  // namespace mirel::render
