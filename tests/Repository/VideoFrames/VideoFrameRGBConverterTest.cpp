#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"

namespace mirel::repository {
namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

// A flat 4:2:0 frame of one Y'CbCr value.
FramePointer flatFrame(int width, int height, AVPixelFormat format, int y, int cb, int cr) {
    FramePointer frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const int values[3] = {y, cb, cr};
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? height : (height + 1) / 2;
        for (int row = 0; row < rows; ++row) {
            std::uint8_t* line = frame->data[plane] + row * frame->linesize[plane];
            if (format == AV_PIX_FMT_YUV420P10LE) {
                auto* samples = reinterpret_cast<std::uint16_t*>(line);
                for (int x = 0; x < frame->linesize[plane] / 2; ++x) {
                    samples[x] = static_cast<std::uint16_t>(values[plane]);
                }
            } else {
                std::fill(line, line + frame->linesize[plane],
                          static_cast<std::uint8_t>(values[plane]));
            }
        }
    }
    return frame;
}

// A planar frame whose Y'CbCr at each luma sample is `colour(x, y)`; a chroma sample takes the
// colour of its top-left luma sample.
FramePointer paintedFrame(int width, int height, AVPixelFormat format,
                          const std::function<std::array<int, 3>(int, int)>& colour) {
    FramePointer frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    const bool wide = descriptor->comp[0].depth > 8;
    for (int plane = 0; plane < 3; ++plane) {
        const int shiftX = plane == 0 ? 0 : descriptor->log2_chroma_w;
        const int shiftY = plane == 0 ? 0 : descriptor->log2_chroma_h;
        for (int row = 0; row < (height + (1 << shiftY) - 1) >> shiftY; ++row) {
            std::uint8_t* line = frame->data[plane] + row * frame->linesize[plane];
            for (int column = 0; column < (width + (1 << shiftX) - 1) >> shiftX; ++column) {
                const int value = colour(column << shiftX, row << shiftY)[plane];
                if (wide) {
                    reinterpret_cast<std::uint16_t*>(line)[column] =
                        static_cast<std::uint16_t>(value);
                } else {
                    line[column] = static_cast<std::uint8_t>(value);
                }
            }
        }
    }
    return frame;
}

std::vector<std::uint8_t> converted(VideoFrameRGBConverter& converter, const AVFrame& frame,
                                    int width, int height) {
    // Filled with a value no conversion here writes in the fourth byte, so that a pixel left
    // unwritten shows.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 7);
    EXPECT_TRUE(converter.convert(frame, width, height, pixels.data(), width * 4));
    return pixels;
}

std::array<int, 4> pixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

std::array<int, 4> firstPixel(VideoFrameRGBConverter& converter, const AVFrame& frame) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame.width) * frame.height * 4);
    EXPECT_TRUE(
        converter.convert(frame, frame.width, frame.height, pixels.data(), frame.width * 4));
    return {pixels[0], pixels[1], pixels[2], pixels[3]};
}

void expectNear(const std::array<int, 4>& seen, const std::array<int, 3>& expected) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(seen[static_cast<std::size_t>(c)], expected[static_cast<std::size_t>(c)], 3)
            << "channel " << c;
    }
    EXPECT_EQ(seen[3], 255);
}

// What a frame's tags make of it, and the rule for what they leave unsaid or name in a way not
// known here.
TEST(VideoFrameColourDescription, ReadsTheFramesTagsAndTheUsualRuleForTheRest) {
    struct Case {
        const char* name;
        int height;
        AVPixelFormat format;
        AVColorSpace space;
        AVColorRange range;
        VideoFrameMatrix matrix;
        bool fullRange;
    };
    const Case cases[] = {
        {"BT.709", 480, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG,
         VideoFrameMatrix::bt709, false},
        {"SMPTE 170M", 1080, AV_PIX_FMT_YUV420P, AVCOL_SPC_SMPTE170M, AVCOL_RANGE_MPEG,
         VideoFrameMatrix::bt601, false},
        {"BT.470BG", 1080, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT470BG, AVCOL_RANGE_MPEG,
         VideoFrameMatrix::bt601, false},
        {"BT.2020 NCL", 480, AV_PIX_FMT_YUV420P10LE, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG,
         VideoFrameMatrix::bt2020, false},
        {"full range tag", 480, AV_PIX_FMT_YUV420P, AVCOL_SPC_BT709, AVCOL_RANGE_JPEG,
         VideoFrameMatrix::bt709, true},
        {"yuvj, range unsaid", 480, AV_PIX_FMT_YUVJ420P, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, VideoFrameMatrix::bt601, true},
        {"untagged 720 lines", 720, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, VideoFrameMatrix::bt709, false},
        {"untagged 719 lines", 719, AV_PIX_FMT_YUV420P, AVCOL_SPC_UNSPECIFIED,
         AVCOL_RANGE_UNSPECIFIED, VideoFrameMatrix::bt601, false},
        {"a matrix not known here, HD", 1080, AV_PIX_FMT_YUV420P, AVCOL_SPC_FCC, AVCOL_RANGE_MPEG,
         VideoFrameMatrix::bt709, false},
        {"an out-of-range matrix, SD", 480, AV_PIX_FMT_YUV420P, static_cast<AVColorSpace>(250),
         static_cast<AVColorRange>(77), VideoFrameMatrix::bt601, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePointer frame(av_frame_alloc());
        frame->width = 64;
        frame->height = c.height;
        frame->format = c.format;
        frame->colorspace = c.space;
        frame->color_range = c.range;
        const VideoFrameColourDescription description = VideoFrameColourDescription::of(*frame);
        EXPECT_EQ(description.matrix, c.matrix);
        EXPECT_EQ(description.fullRange, c.fullRange);
        EXPECT_EQ(description.transfer, VideoFrameTransfer::standard);
        EXPECT_EQ(description.primaries, VideoFramePrimaries::bt709);
    }
}

// HLG and PQ frames are BT.2020 whether or not they say so; PQ's peak comes from its metadata,
// within 100 to 10000 cd/m², 1000 when it has none.
TEST(VideoFrameColourDescription, ReadsHDRTransfersPrimariesAndPeak) {
    FramePointer frame(av_frame_alloc());
    frame->width = 1920;
    frame->height = 1080;
    frame->format = AV_PIX_FMT_YUV420P10LE;
    frame->color_trc = AVCOL_TRC_ARIB_STD_B67;
    VideoFrameColourDescription description = VideoFrameColourDescription::of(*frame);
    EXPECT_EQ(description.transfer, VideoFrameTransfer::hybridLogGamma);
    EXPECT_EQ(description.primaries, VideoFramePrimaries::bt2020);
    EXPECT_DOUBLE_EQ(description.peakLuminance, 1000);

    frame->color_trc = AVCOL_TRC_SMPTE2084;
    frame->color_primaries = AVCOL_PRI_BT709;
    description = VideoFrameColourDescription::of(*frame);
    EXPECT_EQ(description.transfer, VideoFrameTransfer::perceptualQuantizer);
    EXPECT_EQ(description.primaries, VideoFramePrimaries::bt709);  // said otherwise
    EXPECT_DOUBLE_EQ(description.peakLuminance, 1000);

    AVMasteringDisplayMetadata* display =
        av_mastering_display_metadata_create_side_data(frame.get());
    ASSERT_NE(display, nullptr);
    display->has_luminance = 1;
    display->max_luminance = av_make_q(4000, 1);
    EXPECT_DOUBLE_EQ(VideoFrameColourDescription::of(*frame).peakLuminance, 4000);
    AVContentLightMetadata* level = av_content_light_metadata_create_side_data(frame.get());
    ASSERT_NE(level, nullptr);
    level->MaxCLL = 20000;
    EXPECT_DOUBLE_EQ(VideoFrameColourDescription::of(*frame).peakLuminance, 10000);
    level->MaxCLL = 600;
    EXPECT_DOUBLE_EQ(VideoFrameColourDescription::of(*frame).peakLuminance, 600);

    frame->color_trc = AVCOL_TRC_BT709;
    frame->color_primaries = AVCOL_PRI_BT2020;
    description = VideoFrameColourDescription::of(*frame);
    EXPECT_EQ(description.transfer, VideoFrameTransfer::standard);
    EXPECT_EQ(description.primaries, VideoFramePrimaries::bt2020);
    frame->color_primaries = AVCOL_PRI_SMPTE432;
    EXPECT_EQ(VideoFrameColourDescription::of(*frame).primaries, VideoFramePrimaries::displayP3);
}

// The same values read with the matrix and range each frame names, one converter for all: a
// frame whose description changes between calls is never read with the one before it.
TEST(VideoFrameRGBConverter, ReadsEachFrameWithItsOwnMatrixAndRange) {
    VideoFrameRGBConverter converter;
    // BT.601 limited-range red (81, 90, 240) and BT.709 limited-range red (63, 102, 240).
    FramePointer frame = flatFrame(16, 16, AV_PIX_FMT_YUV420P, 81, 90, 240);
    frame->colorspace = AVCOL_SPC_SMPTE170M;
    expectNear(firstPixel(converter, *frame), {255, 0, 0});
    frame->colorspace = AVCOL_SPC_BT709;
    const auto as709 = firstPixel(converter, *frame);
    EXPECT_GT(as709[1], 20);  // BT.601's red read as BT.709 is no longer pure
    FramePointer red709 = flatFrame(16, 16, AV_PIX_FMT_YUV420P, 63, 102, 240);
    red709->colorspace = AVCOL_SPC_BT709;
    expectNear(firstPixel(converter, *red709), {255, 0, 0});
    // Full-range BT.709 red: (54, 99, 255).
    red709 = flatFrame(16, 16, AV_PIX_FMT_YUV420P, 54, 99, 255);
    red709->colorspace = AVCOL_SPC_BT709;
    red709->color_range = AVCOL_RANGE_JPEG;
    expectNear(firstPixel(converter, *red709), {255, 0, 0});
    // Black and white at both ends of the limited range.
    FramePointer grey = flatFrame(16, 16, AV_PIX_FMT_YUV420P, 16, 128, 128);
    expectNear(firstPixel(converter, *grey), {0, 0, 0});
    grey = flatFrame(16, 16, AV_PIX_FMT_YUV420P, 235, 128, 128);
    expectNear(firstPixel(converter, *grey), {255, 255, 255});
}

// An HLG frame's reference white (75 % signal, 203 cd/m²) and its black stay neutral after the
// primaries and the tone map; a frame with no pixels or a too-narrow row is refused.
TEST(VideoFrameRGBConverter, KeepsHDRGreysNeutralAndRefusesWhatItCannotConvert) {
    VideoFrameRGBConverter converter(VideoFrameRGBOrder::bgra);
    // 10-bit limited range: 75 % is 64 + 0.75 × 876.
    FramePointer white = flatFrame(16, 16, AV_PIX_FMT_YUV420P10LE, 721, 512, 512);
    white->color_trc = AVCOL_TRC_ARIB_STD_B67;
    white->colorspace = AVCOL_SPC_BT2020_NCL;
    const auto seen = firstPixel(converter, *white);
    EXPECT_NEAR(seen[0], seen[1], 1);
    EXPECT_NEAR(seen[1], seen[2], 1);
    EXPECT_GT(seen[0], 120);
    EXPECT_LT(seen[0], 250);
    FramePointer black = flatFrame(16, 16, AV_PIX_FMT_YUV420P10LE, 64, 512, 512);
    black->color_trc = AVCOL_TRC_ARIB_STD_B67;
    expectNear(firstPixel(converter, *black), {0, 0, 0});

    std::vector<std::uint8_t> pixels(16 * 16 * 4);
    EXPECT_FALSE(converter.convert(*white, 16, 16, pixels.data(), 16 * 4 - 1));
    EXPECT_FALSE(converter.convert(*white, 0, 16, pixels.data(), 16 * 4));
    FramePointer empty(av_frame_alloc());
    EXPECT_FALSE(converter.convert(*empty, 16, 16, pixels.data(), 16 * 4));
}

// Every pixel of the picture is written at any size, odd or not a multiple of the converters'
// blocks (VP9 and AV1 allow odd sizes), by each way a frame is converted: SDR 4:2:0 and 4:2:2,
// mapped 4:2:0 at its size, mapped and scaled.
TEST(VideoFrameRGBConverter, WritesEveryColumnAndRowAtAnySize) {
    struct Size {
        int width;
        int height;
    };
    const Size sizes[] = {{17, 16}, {18, 16}, {33, 16}, {1921, 4}, {4097, 2}, {17, 17}, {16, 17}};
    struct Way {
        const char* name;
        AVPixelFormat format;
        std::array<int, 3> colour;
        bool hybridLogGamma;
        bool halfSize;
    };
    const Way ways[] = {
        {"SDR 4:2:0", AV_PIX_FMT_YUV420P, {81, 90, 240}, false, false},
        {"SDR 4:2:2", AV_PIX_FMT_YUV422P, {81, 90, 240}, false, false},
        {"SDR 4:2:0 scaled", AV_PIX_FMT_YUV420P, {81, 90, 240}, false, true},
        {"HLG 4:2:0", AV_PIX_FMT_YUV420P10LE, {600, 400, 700}, true, false},
        {"HLG 4:2:0 scaled", AV_PIX_FMT_YUV420P10LE, {600, 400, 700}, true, true},
    };
    for (const Way& way : ways) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            FramePointer frame = paintedFrame(size.width, size.height, way.format,
                                              [&](int, int) { return way.colour; });
            if (way.hybridLogGamma) {
                frame->color_trc = AVCOL_TRC_ARIB_STD_B67;
                frame->colorspace = AVCOL_SPC_BT2020_NCL;
            }
            const int width = way.halfSize ? (size.width + 1) / 2 : size.width;
            const int height = way.halfSize ? (size.height + 1) / 2 : size.height;
            VideoFrameRGBConverter converter;
            const std::vector<std::uint8_t> pixels = converted(converter, *frame, width, height);
            const std::array<int, 4> first = pixelAt(pixels, width, 0, 0);
            EXPECT_EQ(first[3], 255);
            int unlike = 0;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const std::array<int, 4> seen = pixelAt(pixels, width, x, y);
                    for (int c = 0; c < 4; ++c) {
                        unlike += std::abs(seen[static_cast<std::size_t>(c)] -
                                           first[static_cast<std::size_t>(c)]) > 1
                                      ? 1
                                      : 0;
                    }
                }
            }
            EXPECT_EQ(unlike, 0);
        }
    }
}

// A 4:2:0 HDR frame read straight from its planes shows as the same picture does in 4:4:4
// (which goes through 16-bit RGB), at its size and scaled (as 4:2:0 first, its range kept): each
// quarter its own colour, planes and rows not mixed up.
TEST(VideoFrameRGBConverter, ReadsA420FrameAtItsSizeAsThe444OneOfThePicture) {
    const std::array<std::array<int, 3>, 4> quarters{
        {{300, 400, 700}, {700, 600, 300}, {500, 800, 512}, {800, 512, 200}}};
    constexpr int kSize = 64;
    const auto colour = [&](int x, int y) {
        return quarters[static_cast<std::size_t>((y >= kSize / 2 ? 2 : 0) +
                                                 (x >= kSize / 2 ? 1 : 0))];
    };
    for (const AVColorTransferCharacteristic transfer :
         {AVCOL_TRC_ARIB_STD_B67, AVCOL_TRC_SMPTE2084}) {
        for (const int size : {kSize, kSize / 2}) {
            SCOPED_TRACE(std::to_string(transfer) + " at " + std::to_string(size));
            FramePointer subsampled = paintedFrame(kSize, kSize, AV_PIX_FMT_YUV420P10LE, colour);
            FramePointer full = paintedFrame(kSize, kSize, AV_PIX_FMT_YUV444P10LE, colour);
            for (AVFrame* frame : {subsampled.get(), full.get()}) {
                frame->color_trc = transfer;
                frame->colorspace = AVCOL_SPC_BT2020_NCL;
            }
            VideoFrameRGBConverter converter;
            const std::vector<std::uint8_t> fromPlanes =
                converted(converter, *subsampled, size, size);
            const std::vector<std::uint8_t> fromRGB = converted(converter, *full, size, size);
            const int near = size / 4;
            const int far = size * 3 / 4;
            for (const auto& [x, y] :
                 {std::pair{near, near}, {far, near}, {near, far}, {far, far}}) {
                const std::array<int, 4> seen = pixelAt(fromPlanes, size, x, y);
                const std::array<int, 4> expected = pixelAt(fromRGB, size, x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    EXPECT_NEAR(seen[c], expected[c], 2) << x << "," << y << " channel " << c;
                }
            }
            // The quarters differ from one another, so that a mix-up would show.
            EXPECT_NE(pixelAt(fromPlanes, size, near, near), pixelAt(fromPlanes, size, far, far));
        }
    }
}

// A 4:2:0 frame read straight from its planes, pixels in blocks and the last few one by one, gives
// each pixel what the same picture in 4:4:4 gives through 16-bit RGB, pixel by pixel: a ramp of
// luma across an odd width, for each kind of mapping (tone mapped with and without the primaries'
// mapping, the primaries alone) and either channel order. (The 16-bit path rounds apart by up to
// 3.)
TEST(VideoFrameRGBConverter, ReadsEachPixelOfA420RowAsThe444OneOfThePicture) {
    struct Kind {
        const char* name;
        AVColorTransferCharacteristic transfer;
        AVColorPrimaries primaries;
        VideoFrameRGBOrder order;
    };
    const Kind kinds[] = {
        {"HLG BT.2020", AVCOL_TRC_ARIB_STD_B67, AVCOL_PRI_BT2020, VideoFrameRGBOrder::rgba},
        {"PQ BT.2020 BGRA", AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, VideoFrameRGBOrder::bgra},
        {"HLG BT.709", AVCOL_TRC_ARIB_STD_B67, AVCOL_PRI_BT709, VideoFrameRGBOrder::rgba},
        {"SDR Display P3", AVCOL_TRC_BT709, AVCOL_PRI_SMPTE432, VideoFrameRGBOrder::bgra},
    };
    constexpr int kWidth = 23;
    const auto colour = [](int x, int) { return std::array<int, 3>{64 + 38 * x, 430, 600}; };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        FramePointer subsampled = paintedFrame(kWidth, 4, AV_PIX_FMT_YUV420P10LE, colour);
        FramePointer full = paintedFrame(kWidth, 4, AV_PIX_FMT_YUV444P10LE, colour);
        for (AVFrame* frame : {subsampled.get(), full.get()}) {
            frame->color_trc = kind.transfer;
            frame->color_primaries = kind.primaries;
            frame->colorspace = AVCOL_SPC_BT2020_NCL;
        }
        VideoFrameRGBConverter converter(kind.order);
        const std::vector<std::uint8_t> fromPlanes = converted(converter, *subsampled, kWidth, 4);
        const std::vector<std::uint8_t> fromRGB = converted(converter, *full, kWidth, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::array<int, 4> seen = pixelAt(fromPlanes, kWidth, x, y);
                const std::array<int, 4> expected = pixelAt(fromRGB, kWidth, x, y);
                for (std::size_t c = 0; c < 4; ++c) {
                    EXPECT_NEAR(seen[c], expected[c], 3) << x << "," << y << " channel " << c;
                }
            }
        }
        // The ramp is seen: the row's ends differ.
        EXPECT_NE(pixelAt(fromPlanes, kWidth, 0, 0), pixelAt(fromPlanes, kWidth, kWidth - 1, 0));
    }
}

// Chroma that ramps across a 4:2:0 row (Cb up, Cr down, 40 codes a chroma sample) lands on each
// luma sample where its siting puts it: the ramp at the luma sample's place, as a 4:4:4 frame
// holds it (20 codes a pixel; centred chroma half a pixel to the right). Each pixel between the
// row's ends is checked, so that the blocks' even and odd samples cannot change places unseen.
TEST(VideoFrameRGBConverter, InterpolatesA420RowsChromaWhereItsSitingPutsIt) {
    struct Siting {
        const char* name;
        AVChromaLocation location;
        int shift;  // where luma sample 0 lies on the ramp of the 4:4:4 frame, in codes
    };
    constexpr int kWidth = 23;
    for (const Siting& siting :
         {Siting{"left", AVCHROMA_LOC_LEFT, 0}, Siting{"centre", AVCHROMA_LOC_CENTER, -10}}) {
        for (const AVColorTransferCharacteristic transfer :
             {AVCOL_TRC_ARIB_STD_B67, AVCOL_TRC_SMPTE2084}) {
            SCOPED_TRACE(std::string(siting.name) + " " + std::to_string(transfer));
            const auto ramp = [](int shift) {
                return [shift](int x, int) {
                    return std::array<int, 3>{500, 200 + 20 * x + shift, 800 - 20 * x - shift};
                };
            };
            FramePointer subsampled = paintedFrame(kWidth, 2, AV_PIX_FMT_YUV420P10LE, ramp(0));
            FramePointer full = paintedFrame(kWidth, 2, AV_PIX_FMT_YUV444P10LE, ramp(siting.shift));
            for (AVFrame* frame : {subsampled.get(), full.get()}) {
                frame->color_trc = transfer;
                frame->colorspace = AVCOL_SPC_BT2020_NCL;
                frame->chroma_location = siting.location;
            }
            VideoFrameRGBConverter converter;
            const std::vector<std::uint8_t> fromPlanes =
                converted(converter, *subsampled, kWidth, 2);
            const std::vector<std::uint8_t> fromRGB = converted(converter, *full, kWidth, 2);
            for (int x = 1; x < kWidth; ++x) {
                const std::array<int, 4> seen = pixelAt(fromPlanes, kWidth, x, 1);
                const std::array<int, 4> expected = pixelAt(fromRGB, kWidth, x, 1);
                for (std::size_t c = 0; c < 3; ++c) {
                    EXPECT_NEAR(seen[c], expected[c], 3) << x << " channel " << c;
                }
            }
        }
    }
}

// A Display P3 colour inside BT.709's gamut, P3 linear (0.2, 0.5, 0.2): mapped to BT.709 it is
// (110, 193, 124); read as BT.709 it would be (130, 191, 130). Each way a frame is converted
// maps it; the same values untagged are not mapped.
TEST(VideoFrameRGBConverter, MapsDisplayP3ToBT709Primaries) {
    struct Way {
        const char* name;
        AVPixelFormat format;
        std::array<int, 3> colour;
        int size;
    };
    const Way ways[] = {
        {"10-bit at its size", AV_PIX_FMT_YUV420P10LE, {661, 430, 415}, 16},
        {"8-bit at its size", AV_PIX_FMT_YUV420P, {165, 107, 104}, 16},
        {"10-bit scaled", AV_PIX_FMT_YUV420P10LE, {661, 430, 415}, 8},
        {"8-bit full range scaled", AV_PIX_FMT_YUVJ420P, {173, 104, 101}, 8},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        FramePointer frame = paintedFrame(16, 16, way.format, [&](int, int) { return way.colour; });
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        VideoFrameRGBConverter converter;
        const std::array<int, 4> untagged =
            pixelAt(converted(converter, *frame, way.size, way.size), way.size, 0, 0);
        expectNear(untagged, {130, 191, 130});
        frame->color_primaries = AVCOL_PRI_SMPTE432;
        const std::array<int, 4> mapped =
            pixelAt(converted(converter, *frame, way.size, way.size), way.size, 0, 0);
        expectNear(mapped, {110, 193, 124});
    }
}

// A mapped frame with alpha (a transparent ProRes 4444 export in Display P3) keeps its alpha; one
// without is opaque.
TEST(VideoFrameRGBConverter, AMappedFrameKeepsItsAlpha) {
    FramePointer frame = paintedFrame(16, 16, AV_PIX_FMT_YUVA444P10LE, [](int, int) {
        return std::array<int, 3>{661, 430, 415};
    });
    for (int row = 0; row < 16; ++row) {
        auto* line = reinterpret_cast<std::uint16_t*>(frame->data[3] + row * frame->linesize[3]);
        std::fill(line, line + 16, std::uint16_t{512});
    }
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_primaries = AVCOL_PRI_SMPTE432;
    VideoFrameRGBConverter converter;
    const std::array<int, 4> seen = pixelAt(converted(converter, *frame, 16, 16), 16, 0, 0);
    EXPECT_NEAR(seen[3], 128, 1);
    EXPECT_NEAR(seen[0], 110, 3);
    FramePointer opaque = paintedFrame(16, 16, AV_PIX_FMT_YUV444P10LE, [](int, int) {
        return std::array<int, 3>{661, 430, 415};
    });
    opaque->color_primaries = AVCOL_PRI_SMPTE432;
    EXPECT_EQ(pixelAt(converted(converter, *opaque, 16, 16), 16, 0, 0)[3], 255);
}

// A converter keeps the scaler and an intermediate frame only while its frames go through them:
// a scaled HLG 4:2:0 frame keeps both for the next one, and its intermediate is 4:2:0 (under half
// the bytes of 16-bit RGB); one at its own size (read from its planes) frees both; an SDR one
// keeps its scaler and no intermediate. A scaled frame after the release gives the same pixels.
TEST(VideoFrameRGBConverter, KeepsTheScalerAndAnIntermediateFrameOnlyWhileFramesNeedThem) {
    constexpr int kWidth = 256;
    constexpr int kHeight = 128;
    FramePointer hdr = paintedFrame(kWidth, kHeight, AV_PIX_FMT_YUV420P10LE, [](int x, int y) {
        return std::array<int, 3>{300 + x, 400 + y, 600 - x};
    });
    hdr->color_trc = AVCOL_TRC_ARIB_STD_B67;
    hdr->colorspace = AVCOL_SPC_BT2020_NCL;
    FramePointer sdr = flatFrame(kWidth, kHeight, AV_PIX_FMT_YUV420P, 81, 90, 240);
    VideoFrameRGBConverter converter;
    EXPECT_EQ(converter.heldIntermediateBytes(), 0U);
    EXPECT_FALSE(converter.holdsScaler());

    const std::vector<std::uint8_t> scaled = converted(converter, *hdr, kWidth / 2, kHeight / 2);
    const std::size_t sixteenBitRGB = std::size_t{kWidth / 2} * (kHeight / 2) * 3 * 2;
    EXPECT_GT(converter.heldIntermediateBytes(), 0U);
    EXPECT_LT(converter.heldIntermediateBytes(), sixteenBitRGB * 2 / 3);
    EXPECT_TRUE(converter.holdsScaler());

    converted(converter, *hdr, kWidth, kHeight);
    EXPECT_EQ(converter.heldIntermediateBytes(), 0U);
    EXPECT_FALSE(converter.holdsScaler());

    EXPECT_EQ(converted(converter, *hdr, kWidth / 2, kHeight / 2), scaled);
    converted(converter, *sdr, kWidth / 2, kHeight / 2);
    EXPECT_EQ(converter.heldIntermediateBytes(), 0U);
    EXPECT_TRUE(converter.holdsScaler());
}

// A scaled 4:2:0 HDR frame of one colour shows that colour as the frame at its size does, at
// every depth and in either range, scaled down or up to odd sizes, to its last row and column;
// one converter takes the frames one after another, sizes and ways changing between them.
TEST(VideoFrameRGBConverter, AScaled420FrameShowsTheColoursOfTheFrameAtItsSize) {
    struct Case {
        AVPixelFormat format;
        AVColorRange range;
        AVColorTransferCharacteristic transfer;
        int sourceWidth;
        int sourceHeight;
        int width;
        int height;
    };
    const Case cases[] = {
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, AVCOL_TRC_ARIB_STD_B67, 67, 41, 33, 21},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, AVCOL_TRC_ARIB_STD_B67, 67, 41, 33, 21},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, AVCOL_TRC_SMPTE2084, 33, 21, 67, 43},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, AVCOL_TRC_SMPTE2084, 33, 21, 67, 43},
        {AV_PIX_FMT_YUV420P12LE, AVCOL_RANGE_MPEG, AVCOL_TRC_SMPTE2084, 101, 57, 51, 29},
        {AV_PIX_FMT_YUV420P12LE, AVCOL_RANGE_JPEG, AVCOL_TRC_ARIB_STD_B67, 101, 57, 151, 87},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_TRC_ARIB_STD_B67, 67, 41, 31, 19},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_TRC_SMPTE2084, 67, 41, 99, 61},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG, AVCOL_TRC_ARIB_STD_B67, 1920, 1080, 1821, 1024},
        {AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_JPEG, AVCOL_TRC_ARIB_STD_B67, 67, 41, 67, 20},
    };
    // A 4:2:2 frame between (through 16-bit RGB) and an SDR one, so that the converter changes
    // ways and sizes with every frame.
    FramePointer between = paintedFrame(45, 27, AV_PIX_FMT_YUV422P10LE, [](int x, int y) {
        return std::array<int, 3>{300 + x, 400 + y, 600 - x};
    });
    between->color_trc = AVCOL_TRC_ARIB_STD_B67;
    between->colorspace = AVCOL_SPC_BT2020_NCL;
    FramePointer sdr = flatFrame(39, 23, AV_PIX_FMT_YUV420P, 81, 90, 240);
    VideoFrameRGBConverter converter;
    for (const Case& c : cases) {
        const int step = 1 << (av_pix_fmt_desc_get(c.format)->comp[0].depth - 8);
        SCOPED_TRACE(std::string(av_get_pix_fmt_name(c.format)) + " " +
                     av_color_range_name(c.range) + " " + av_color_transfer_name(c.transfer) +
                     " to " + std::to_string(c.width) + "x" + std::to_string(c.height));
        FramePointer frame = paintedFrame(c.sourceWidth, c.sourceHeight, c.format, [&](int, int) {
            return std::array<int, 3>{160 * step, 128 * step, 118 * step};
        });
        frame->color_range = c.range;
        frame->color_trc = c.transfer;
        frame->colorspace = AVCOL_SPC_BT2020_NCL;
        frame->color_primaries = AVCOL_PRI_BT2020;
        frame->chroma_location = AVCHROMA_LOC_LEFT;
        const std::array<int, 4> atItsSize =
            pixelAt(converted(converter, *frame, c.sourceWidth, c.sourceHeight), c.sourceWidth,
                    c.sourceWidth - 1, c.sourceHeight - 1);
        converted(converter, *between, 17, 11);
        const std::vector<std::uint8_t> scaled = converted(converter, *frame, c.width, c.height);
        converted(converter, *sdr, 13, 7);
        for (const auto& [x, y] :
             {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width - 1, c.height - 1}}) {
            const std::array<int, 4> seen = pixelAt(scaled, c.width, x, y);
            for (std::size_t k = 0; k < 4; ++k) {
                EXPECT_NEAR(seen[k], atItsSize[k], 1) << x << "," << y << " channel " << k;
            }
        }
    }
}

}  // namespace
}  // namespace mirel::repository
