/*
 * Checks the movie writer by encoding small synthetic pictures, reading the files back and
 * comparing tags, timing and pixels with what went in. The pictures come from one generator, so
 * the expected pixels of a frame are computed again from its number instead of being stored. An
 * encoder takes frames through `append` and is closed by `finish` before its file is decoded.
 * Other tests cover the static helpers for size rules, timing, averaging of samples and support
 * probing, and the failures for a taken file, mixed sizes and cancellation.
 */
#include "Mirel/Render/Movie/MovieFrameEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <system_error>

#include "Mirel/Engine/Color.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Raster/RasterFrameComposite.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Movie/MovieReadBack.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

// Both sizes are even, as H.264 and HEVC require here, and small enough for the colour ramps of
// testFrame to fit in a byte.
constexpr int kFrameWidth = 64;
constexpr int kFrameHeight = 48;

// A smooth picture that changes from frame to frame, premultiplied by `alpha` in linear light
// before encoding, as the engine reads its frames back.
engine::ImageData testFrame(int index, std::uint8_t alpha = 255, int width = kFrameWidth,
                            int height = kFrameHeight) {
    engine::ImageData image;
    image.width = width;
    image.height = height;
    image.bytes.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The ramps stay below 255: red reaches 63 * 3 + 20 = 209, green 47 * 4 + 10 = 198,
            // and blue 40 + 11 * 12 = 172 at frame 11. Blue alone depends on the index and moves
            // by 12 per frame, so a larger size or index needs these factors checked again.
            const int straight[3] = {x * 3 + 20, y * 4 + 10, 40 + index * 12};
            std::uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int channel = 0; channel < 3; ++channel) {
                const float linear = engine::srgbToLinear(straight[channel] / 255.0f);
                // With alpha 128, code 200 is about 0.578 in linear light, 0.290 after scaling,
                // and code 147 when encoded again; scaling the code directly would give 100. With
                // alpha 255 the factor is 1 and the code comes back unchanged.
                pixel[channel] = static_cast<std::uint8_t>(
                    std::lround(engine::linearToSRGB(linear * alpha / 255.0f) * 255));
            }
            // Alpha is coverage, not light, so it is stored without the sRGB curve.
            pixel[3] = alpha;
        }
    }
    return image;
}

RenderSceneOutputSettings movieSettings(RenderMovieCodec codec, RenderMovieContainer container) {
    RenderSceneOutputSettings settings;
    // Tests that try another size pass it to the encoder itself; the settings keep this one.
    settings.width = kFrameWidth;
    settings.height = kFrameHeight;
    settings.frameRate = 30;
    settings.quality = 0.9;
    settings.movieCodec = codec;
    settings.movieContainer = container;
    return settings;
}

// Gives the mean absolute difference in 8-bit codes over the first `channels` values of each RGBA
// pixel, so 3 leaves alpha out. `expected` must not be empty, and `decoded` must hold at least as
// many bytes, since its size is not checked here.
double meanDifference(const std::vector<std::uint8_t>& decoded, const engine::ImageData& expected,
                      int channels) {
    double total = 0;
    const std::size_t pixels = expected.bytes.size() / 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (int channel = 0; channel < channels; ++channel) {
            total += std::abs(int(decoded[pixel * 4 + channel]) -
                              int(expected.bytes[pixel * 4 + channel]));
        }
    }
    return total / static_cast<double>(pixels * channels);
}

struct CodecCase {
    RenderMovieCodec codec;
    RenderMovieContainer container;
    // From here on the fields hold what the movie should report when it is read back.
    std::string codecName;
    std::string codecTag;
    int profile;
    std::string pixelFormat;
    std::string formatName;
};

class MovieFrameEncoderCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(MovieFrameEncoderCodecs, WritesTaggedMovieWhoseFramesDecodeToTheInput) {
    const CodecCase& expected = GetParam();
    const mirel::testing::TemporaryDirectory folder;
    // The name has no extension, so the container has to come from the settings.
    const auto file = folder.path() / "movie";
    const bool keepsAlpha = expected.codec == RenderMovieCodec::proRes4444;
    // A half-covered frame shows whether alpha survives; the codecs written without alpha get
    // opaque frames.
    const std::uint8_t alpha = keepsAlpha ? 128 : 255;
    {
        // The inner scope ends the encoder's life before the file is read back.
        MovieFrameEncoder encoder(file, kFrameWidth, kFrameHeight, 30,
                                  FinalOutputColorSpace::displayP3,
                                  movieSettings(expected.codec, expected.container), keepsAlpha);
        for (int index = 0; index < 12; ++index) {
            encoder.append({testFrame(index, alpha)}, index, 30);
        }
        // Twelve frames of 2000 ticks end at 24,000: this is the end of the last frame, not its
        // start at 22,000.
        EXPECT_EQ(encoder.sessionEndTime(), 24000);
        encoder.finish();
    }
    const mirel::testing::movie::MovieInfo info = mirel::testing::movie::readMovie(file);
    // FFmpeg names this family of containers with one comma-separated list, so the expected name
    // is searched for in it.
    EXPECT_NE(info.formatName.find(expected.formatName), std::string::npos);
    EXPECT_EQ(info.videoTracks, 1);
    EXPECT_EQ(info.audioTracks, 0);
    EXPECT_EQ(info.video.codecName, expected.codecName);
    EXPECT_EQ(info.video.codecTag, expected.codecTag);
    EXPECT_EQ(info.video.profile, expected.profile);
    // FFmpeg's ProRes decoder reports 4444 with alpha as 12-bit, whatever depth was encoded.
    EXPECT_TRUE(info.video.pixelFormat == expected.pixelFormat ||
                (keepsAlpha && info.video.pixelFormat == "yuva444p12le"))
        << info.video.pixelFormat;
    EXPECT_EQ(info.video.width, kFrameWidth);
    EXPECT_EQ(info.video.height, kFrameHeight);
    EXPECT_EQ(info.video.colorPrimaries, 12);  // P3 D65
    EXPECT_EQ(info.video.colorTransfer, 13);   // sRGB
    EXPECT_EQ(info.video.colorMatrix, 1);      // BT.709
    EXPECT_EQ(info.video.frameCount, 12);
    // 24,000 ticks at 60,000 per second are 0.4 s, the same as 12 / 30.
    EXPECT_NEAR(info.video.durationSeconds, 0.4, 1e-6);
    EXPECT_NEAR(info.video.frameRate, 30, 1e-6);

    const auto frames = mirel::testing::movie::decodeFrames(file);
    ASSERT_EQ(frames.size(), 12u);
    // Straight colour in Display P3 is what comes back, as a still of the frame holds it; the
    // codec may move each channel a little.
    const auto inP3 = [](int index) {
        // The opaque frame serves as reference even when the movie was fed alpha 128, because
        // decoding gives straight colour, which the premultiplied input does not hold.
        const engine::ImageData frame = testFrame(index);
        engine::ImageData converted = frame;
        converted.bytes =
            compositeRasterFrame(std::span(&frame, 1), RasterSampleAlpha::premultiplied,
                                 FinalOutputColorSpace::displayP3)
                ->rgba;
        return converted;
    };
    // The three bounds work together: frame 5 must be close to its Display P3 version, clearly
    // apart from its unconverted sRGB codes, which proves that the conversion took place, and
    // further still from frame 9, which proves that the frames are in order.
    EXPECT_LT(meanDifference(frames[5], inP3(5), 3), 4.0);
    EXPECT_GT(meanDifference(frames[5], testFrame(5), 3), 4.0);
    EXPECT_GT(meanDifference(frames[5], inP3(9), 3), 12.0);
    if (keepsAlpha) {
        // Index 3 is the alpha of the first pixel; the encoding may move it by a code or two.
        EXPECT_NEAR(frames[5][3], 128, 2);
    }
}

// GoogleTest needs test names that are unique and made of letters, digits or underscores, so a
// second case for one codec would need more than `codecName` in its name.
INSTANTIATE_TEST_SUITE_P(
    Codecs, MovieFrameEncoderCodecs,
    ::testing::Values(CodecCase{RenderMovieCodec::h264, RenderMovieContainer::mp4, "h264", "avc1",
                                100, "yuv420p", "mp4"},
                      CodecCase{RenderMovieCodec::hevc, RenderMovieContainer::mov, "hevc", "hvc1",
                                1, "yuv420p", "mov"},
                      CodecCase{RenderMovieCodec::proRes4444, RenderMovieContainer::mov, "prores",
                                "ap4h", 4, "yuva444p10le", "mov"}),
    [](const ::testing::TestParamInfo<CodecCase>& info) { return info.param.codecName; });

TEST(MovieFrameEncoder, DimensionRulesFollowTheCodec) {
    // H.264 and HEVC are written as yuv420p, whose chroma has half the width and height, so both
    // sizes must be even. ProRes 4444 keeps chroma at full size and takes the odd height.
    EXPECT_FALSE(MovieFrameEncoder::dimensionsAreSupported(1920, 1081, RenderMovieCodec::h264));
    EXPECT_FALSE(MovieFrameEncoder::dimensionsAreSupported(1920, 1081, RenderMovieCodec::hevc));
    EXPECT_TRUE(
        MovieFrameEncoder::dimensionsAreSupported(1920, 1081, RenderMovieCodec::proRes4444));
    for (const RenderMovieCodec codec :
         {RenderMovieCodec::h264, RenderMovieCodec::hevc, RenderMovieCodec::proRes4444}) {
        // Cut down to 1920 this width would pass, so the result shows that the fraction itself is
        // refused.
        EXPECT_FALSE(MovieFrameEncoder::dimensionsAreSupported(1920.5, 1080, codec));
    }
    const mirel::testing::TemporaryDirectory folder;
    try {
        MovieFrameEncoder(folder.path() / "odd.mp4", 1920, 1081, 30, FinalOutputColorSpace::sRGB,
                          movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false);
        FAIL() << "an odd height was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::unsupportedFormat);
        // Trying again with the same size would fail the same way, so the failure is not marked as
        // retryable.
        EXPECT_FALSE(failure.retryable);
    }
    // The refusal must leave no empty file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "odd.mp4"));
}

TEST(MovieFrameEncoder, TimingIsOnTheMovieGrid) {
    EXPECT_EQ(MovieFrameEncoder::presentationTime(0, 30), 0);
    // The grid has 60,000 ticks per second, so a frame at 30 per second lasts 2000 ticks and frame
    // 30 falls on 60,000, exactly one second.
    EXPECT_EQ(MovieFrameEncoder::presentationTime(1, 30), 2000);
    EXPECT_EQ(MovieFrameEncoder::presentationTime(29, 30), 58000);
    EXPECT_EQ(MovieFrameEncoder::presentationTime(30, 30), 60000);
    // The result is a whole rate of at least 1: 23.976 becomes 24, and 0.4 becomes 1 instead of 0.
    EXPECT_EQ(MovieFrameEncoder::expectedSourceFrameRate(23.976), 24);
    EXPECT_EQ(MovieFrameEncoder::expectedSourceFrameRate(0.4), 1);
}

TEST(MovieFrameEncoder, SamplesAreAveragedInLinearLightAndMustShareOneSize) {
    // Gives a picture whose pixels are all alike, so checking the first pixel of a mean is enough.
    // The colour is taken as already premultiplied: `clear` is 0 in all four channels.
    const auto uniform = [](std::uint8_t colour, std::uint8_t alpha) {
        engine::ImageData image = testFrame(0);
        for (std::size_t offset = 0; offset < image.bytes.size(); offset += 4) {
            image.bytes[offset] = image.bytes[offset + 1] = image.bytes[offset + 2] = colour;
            image.bytes[offset + 3] = alpha;
        }
        return image;
    };
    const engine::ImageData black = uniform(0, 255);
    const engine::ImageData white = uniform(255, 255);
    const engine::ImageData clear = uniform(0, 0);
    // Light adds up linearly: half white is 0.5 in linear light, code 188 (not 128); a third
    // white is code 156; white over half the samples covers half the pixel and stays
    // premultiplied.
    const struct {
        std::vector<engine::ImageData> samples;
        std::uint8_t colour;
        // Alpha is averaged as it stands, without the sRGB curve: (0 + 255) / 2 = 127.5, rounded
        // to 128.
        std::uint8_t alpha;
    } cases[] = {{{black, white}, 188, 255},
                 {{black, black, white}, 156, 255},
                 {{clear, white}, 188, 128},
                 {{white, white}, 255, 255}};
    for (const auto& test : cases) {
        const auto mean = MovieFrameEncoder::composite(test.samples);
        ASSERT_TRUE(mean);
        EXPECT_EQ(mean->bytes[0], test.colour);
        EXPECT_EQ(mean->bytes[2], test.colour);
        EXPECT_EQ(mean->bytes[3], test.alpha);
    }
    const engine::ImageData picture = testFrame(3, 200);
    // One sample, or two equal ones, must come back byte for byte even with partial alpha, so the
    // way through linear light may not shift a code.
    EXPECT_EQ(MovieFrameEncoder::composite({picture})->bytes, picture.bytes);
    EXPECT_EQ(MovieFrameEncoder::composite({picture, picture})->bytes, picture.bytes);
    // Mixed sizes and an empty list give no picture instead of throwing; `append` turns the
    // missing picture into the failure checked below.
    EXPECT_FALSE(MovieFrameEncoder::composite({black, testFrame(0, 255, 32, 48)}));
    EXPECT_FALSE(MovieFrameEncoder::composite({}));

    const mirel::testing::TemporaryDirectory folder;
    MovieFrameEncoder encoder(
        folder.path() / "mixed.mp4", kFrameWidth, kFrameHeight, 30, FinalOutputColorSpace::sRGB,
        movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false);
    try {
        encoder.append({black, testFrame(0, 255, 32, 48)}, 0, 30);
        FAIL() << "samples of two sizes were accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::internalError);
        EXPECT_EQ(failure.message, "The movie could not be encoded.");
        EXPECT_TRUE(failure.retryable);
    }
    // The encoder is abandoned after its first failure.
    EXPECT_THROW(encoder.append({black}, 1, 30), ProjectOperationFailure);
    // A lone sample of another size fails as well.
    MovieFrameEncoder lone(folder.path() / "lone.mp4", kFrameWidth, kFrameHeight, 30,
                           FinalOutputColorSpace::sRGB,
                           movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false);
    // `composite` has nothing to compare a lone sample with, so the encoder must check it against
    // its own size. A fresh encoder is needed because the first one no longer accepts frames.
    EXPECT_THROW(lone.append({testFrame(0, 255, 32, 48)}, 0, 30), ProjectOperationFailure);
}

// In sRGB without alpha a lone sample is encoded as it stands: its frames come back as given.
TEST(MovieFrameEncoder, OpaqueSRGBFramesDecodeToTheInput) {
    const mirel::testing::TemporaryDirectory folder;
    const auto file = folder.path() / "plain.mp4";
    {
        MovieFrameEncoder encoder(file, kFrameWidth, kFrameHeight, 30, FinalOutputColorSpace::sRGB,
                                  movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4),
                                  false);
        for (int index = 0; index < 12; ++index) {
            encoder.append({testFrame(index)}, index, 30);
        }
        encoder.finish();
    }
    const auto frames = mirel::testing::movie::decodeFrames(file);
    ASSERT_EQ(frames.size(), 12u);
    // No colour conversion takes place, so the input itself is the reference.
    EXPECT_LT(meanDifference(frames[5], testFrame(5), 3), 4.0);
    // Frames 5 and 9 differ by 4 * 12 = 48 in blue alone, a mean of 48 / 3 = 16 over three
    // channels, which leaves room above the bound of 12 for coding loss.
    EXPECT_GT(meanDifference(frames[5], testFrame(9), 3), 12.0);
}

TEST(MovieFrameEncoder, ExistingDestinationIsNeverOverwritten) {
    const mirel::testing::TemporaryDirectory folder;
    const auto file = folder.path() / "taken.mp4";
    std::ofstream(file) << "keep";
    try {
        MovieFrameEncoder(file, kFrameWidth, kFrameHeight, 30, FinalOutputColorSpace::sRGB,
                          movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false);
        FAIL() << "an existing file was opened";
    } catch (const std::system_error& error) {
        // The system's own error comes through here, not a ProjectOperationFailure, so callers
        // have to handle both types.
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

TEST(MovieFrameEncoder, CancellationStopsAppendAndFinish) {
    const mirel::testing::TemporaryDirectory folder;
    MovieFrameEncoder encoder(
        folder.path() / "cancelled.mp4", kFrameWidth, kFrameHeight, 30, FinalOutputColorSpace::sRGB,
        movieSettings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false);
    // This append succeeds without a token, so the exceptions below come from the stop request and
    // not from the encoder's setup.
    encoder.append({testFrame(0)}, 0, 30);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(encoder.append({testFrame(1)}, 1, 30, stop.get_token()),
                 support::OperationCancelled);
    // After a cancelled append, `finish` still reports the cancellation, not the failure that an
    // encoder gives after a rejected frame.
    EXPECT_THROW(encoder.finish(stop.get_token()), support::OperationCancelled);
}

TEST(MovieFrameEncoder, ProbeAnswersWhatThisMachineEncodes) {
    const auto settings = [](RenderMovieCodec codec, RenderMovieContainer container) {
        return movieSettings(codec, container);
    };
    using enum FinalOutputColorSpace;
    // The answers depend on the encoders that the installed FFmpeg libraries offer, so these
    // expectations hold for the machine the tests run on.
    EXPECT_TRUE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight, 30, sRGB,
        settings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false));
    EXPECT_TRUE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight, 30, displayP3,
        settings(RenderMovieCodec::proRes4444, RenderMovieContainer::mov), true));
    EXPECT_TRUE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight, 30, sRGB,
        settings(RenderMovieCodec::hevc, RenderMovieContainer::mov), false));
    // Debian's x265 has no alpha layer.
    EXPECT_FALSE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight, 30, sRGB,
        settings(RenderMovieCodec::hevc, RenderMovieContainer::mov), true));
    // Height 49 is odd, so the probe follows the same size rule as the constructor but answers
    // false instead of throwing.
    EXPECT_FALSE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight + 1, 30, sRGB,
        settings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false));
    std::stop_source stop;
    stop.request_stop();
    // The arguments are those of the first probe, which gave true. A stopped probe answers false
    // and does not throw OperationCancelled, so false after a stop says nothing about the codec.
    EXPECT_FALSE(MovieFrameEncoder::supports(
        kFrameWidth, kFrameHeight, 30, sRGB,
        settings(RenderMovieCodec::h264, RenderMovieContainer::mp4), false, stop.get_token()));
}

}  // namespace
}  // namespace mirel::render
