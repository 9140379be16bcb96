// A screen video shows its colours as the file says them: the colour chart, encoded the ways
// phones, cameras and screen recorders write it, decoded by the canvas's decoder and by the
// export's video source, each patch's centre against its source in CIEDE2000; and a phone's HDR
// recording (10-bit BT.2020, HLG or PQ) against the same clip tone mapped by the ffmpeg tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"
#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

namespace fs = std::filesystem;
using mirel::testing::compareWithColourChart;

// The pictures the two decoding paths give for the first frame of `file`.
struct DecodedPictures {
    engine::ImageData canvas;
    engine::ImageData exported;
};

DecodedPictures decodeBothWays(const fs::path& file) {
    VideoFrameDecoder decoder(file, file.parent_path());
    const std::optional<VideoDecodedFrame> frame = decoder.next();
    DecodedPictures pictures;
    if (frame && frame->image) {
        pictures.canvas = *frame->image;
    }
    render::BackgroundVideoSource source(file, file.parent_path());
    pictures.exported = source.image(0);
    return pictures;
}

struct Encoding {
    const char* name;
    int width;
    int height;
    const char* filters;
    std::vector<std::string> tags;
};

const Encoding kEncodings[] = {
    {"BT.709, limited range",
     160,
     224,
     "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
     {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range",
      "tv"}},
    {"BT.709, full range (yuvj420p)",
     160,
     224,
     "scale=out_color_matrix=bt709:out_range=pc,format=yuvj420p",
     {"-colorspace", "bt709", "-color_range", "pc"}},
    {"BT.709, full range (yuv420p tagged full)",
     160,
     224,
     "scale=out_color_matrix=bt709:out_range=pc,format=yuv420p",
     {"-colorspace", "bt709", "-color_range", "pc"}},
    {"BT.601 (SMPTE 170M), limited range",
     160,
     224,
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
     {"-colorspace", "smpte170m", "-color_range", "tv"}},
    {"BT.601 (BT.470BG), limited range",
     160,
     224,
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
     {"-colorspace", "bt470bg", "-color_range", "tv"}},
    {"BT.2020 non-constant luminance, 10-bit",
     160,
     224,
     "scale=out_color_matrix=bt2020:out_range=tv,format=yuv420p10le",
     {"-colorspace", "bt2020nc", "-color_range", "tv"}},
    // BT.2020 primaries too (the chart moved into them in linear light): mapped back to BT.709's.
    {"BT.2020 primaries and matrix, SDR, 10-bit",
     160,
     224,
     "format=gbrpf32le,zscale=tin=bt709:pin=bt709:rin=full:t=linear:p=bt2020,zscale=pin=bt2020:"
     "tin=linear:t=bt709:m=bt2020nc:r=tv,format=yuv420p10le",
     {"-colorspace", "bt2020nc", "-color_primaries", "bt2020", "-color_trc", "bt709",
      "-color_range", "tv"}},
    // Display P3 primaries (a phone's SDR recording; the chart moved into them in linear light),
    // BT.709 matrix and curve: mapped back to BT.709's.
    {"Display P3 primaries, BT.709 matrix, 8-bit",
     160,
     224,
     "format=gbrpf32le,zscale=tin=bt709:pin=bt709:rin=full:t=linear:p=smpte432,zscale=pin="
     "smpte432:tin=linear:t=bt709:m=bt709:r=tv,format=yuv420p",
     {"-colorspace", "bt709", "-color_primaries", "smpte432", "-color_trc", "bt709", "-color_range",
      "tv"}},
    {"untagged HD (720 lines, BT.709)",
     160,
     720,
     "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
     {}},
    {"untagged SD (BT.601)",
     160,
     224,
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
     {}},
    // A matrix not read here (FCC) follows the rule for the frame's height, as an untagged one.
    {"a matrix not known here, SD",
     160,
     224,
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
     {"-colorspace", "fcc"}},
};

// Every encoding shows the chart within a mean of 1.2 and no patch over 5, on the canvas and in
// the export's decoding alike.
TEST(ScreenVideoColour, EveryEncodingShowsTheChartAtItsColoursOnTheCanvasAndInExports) {
    const mirel::testing::TemporaryDirectory folder;
    int made = 0;
    for (const Encoding& encoding : kEncodings) {
        SCOPED_TRACE(encoding.name);
        const fs::path file = folder.path() / ("chart-" + std::to_string(made++) + ".mp4");
        ASSERT_TRUE(mirel::testing::writeColourChartVideo(file, encoding.width, encoding.height,
                                                          encoding.filters, encoding.tags));
        const DecodedPictures pictures = decodeBothWays(file);
        for (const auto& [path, picture] :
             {std::pair{"canvas", &pictures.canvas}, std::pair{"export", &pictures.exported}}) {
            SCOPED_TRACE(path);
            ASSERT_EQ(picture->width, encoding.width);
            ASSERT_EQ(picture->height, encoding.height);
            const auto result =
                compareWithColourChart(picture->bytes, picture->width, picture->height);
            EXPECT_LE(result.mean, 1.2) << result.report;
            EXPECT_LE(result.worst, 5) << result.report;
            if (std::getenv("MIREL_SCREEN_COLOUR_DUMP") != nullptr) {
                std::printf("%s, %s: mean %.2f, worst %.2f\n", encoding.name, path, result.mean,
                            result.worst);
            }
        }
    }
}

// ---- HDR ----

// An 8-bit binary PPM as RGBA; empty when unreadable.
std::vector<std::uint8_t> readPPM(const fs::path& file, int& width, int& height) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maximum = 0;
    in >> magic >> width >> height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || width < 1 || height < 1) {
        return {};
    }
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    if (!in) {
        return {};
    }
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4, 255);
    for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
        for (int c = 0; c < 3; ++c) {
            rgba[pixel * 4 + static_cast<std::size_t>(c)] =
                rgb[pixel * 3 + static_cast<std::size_t>(c)];
        }
    }
    return rgba;
}

struct HDRCase {
    const char* name;
    const char* transfer;  // ffmpeg's name
};

// How far a decoded HDR picture lies from ffmpeg's tone-mapped frame, patch by patch: lightness
// (CIELAB L*) and, for patches with colour in both (chroma over 10), hue angle.
struct ToneMapComparison {
    double meanLightness = 0;
    double worstLightness = 0;
    double meanHueDegrees = 0;
    double worstHueDegrees = 0;
    double meanDeltaE = 0;
    double worstDeltaE = 0;
    std::string report;
};

ToneMapComparison compareWithReference(const engine::ImageData& picture,
                                       const std::vector<std::uint8_t>& reference) {
    using namespace mirel::testing;
    ToneMapComparison result;
    const int reach = std::max(
        1, std::min(picture.width / kColourChartColumns, picture.height / kColourChartRows) / 5);
    int coloured = 0;
    std::ostringstream report;
    for (int row = 0; row < kColourChartRows; ++row) {
        for (int column = 0; column < kColourChartColumns; ++column) {
            const int x = static_cast<int>((column + 0.5) * picture.width / kColourChartColumns);
            const int y = static_cast<int>((row + 0.5) * picture.height / kColourChartRows);
            const auto seen =
                meanColourAround(picture.bytes, picture.width, picture.height, x, y, reach);
            const auto expected =
                meanColourAround(reference, picture.width, picture.height, x, y, reach);
            const Lab a = labFromSRGB(seen[0], seen[1], seen[2]);
            const Lab b = labFromSRGB(expected[0], expected[1], expected[2]);
            const double lightness = std::abs(a.l - b.l);
            result.meanLightness += lightness / static_cast<double>(kColourChartPatches.size());
            result.worstLightness = std::max(result.worstLightness, lightness);
            const double difference = deltaE2000(a, b);
            result.meanDeltaE += difference / static_cast<double>(kColourChartPatches.size());
            result.worstDeltaE = std::max(result.worstDeltaE, difference);
            double hue = 0;
            if (std::hypot(a.a, a.b) > 10 && std::hypot(b.a, b.b) > 10) {
                hue =
                    std::abs(std::atan2(a.b, a.a) - std::atan2(b.b, b.a)) * 180 / std::numbers::pi;
                hue = std::min(hue, 360 - hue);
                result.meanHueDegrees += hue;
                result.worstHueDegrees = std::max(result.worstHueDegrees, hue);
                ++coloured;
            }
            report << " #" << row * kColourChartColumns + column << " shows (" << seen[0] << ","
                   << seen[1] << "," << seen[2] << "), ffmpeg (" << expected[0] << ","
                   << expected[1] << "," << expected[2] << "): L* "
                   << std::round(lightness * 10) / 10 << ", hue " << std::round(hue * 10) / 10
                   << "\n";
        }
    }
    result.meanHueDegrees /= std::max(coloured, 1);
    result.report = report.str();
    return result;
}

// A 10-bit BT.2020 clip with the HLG or the PQ transfer (made from the chart in linear light by
// ffmpeg's zscale) shows like ffmpeg's own SDR conversion of it (linear light, BT.709 primaries,
// Hable's tone map without desaturation, the SDR display curve): mean lightness within 1 L*, no
// patch over 3, hues within 2° on average and 6° at most, CIEDE2000 within 1.2 on average and 5
// at most — no cast, no washed-out veil.
TEST(ScreenVideoColour, AnHDRPhoneRecordingShowsLikeItsToneMappedConversion) {
    const mirel::testing::TemporaryDirectory folder;
    constexpr int kWidth = 160;
    constexpr int kHeight = 224;
    const fs::path chart = folder.path() / "chart.ppm";
    mirel::testing::writeColourChartPicture(chart, kWidth, kHeight);
    for (const HDRCase hdr : {HDRCase{"HLG", "arib-std-b67"}, HDRCase{"PQ", "smpte2084"}}) {
        SCOPED_TRACE(hdr.name);
        const fs::path clip = folder.path() / (std::string(hdr.name) + ".mp4");
        ASSERT_TRUE(mirel::testing::runFFmpegTool(
            {"-loop",
             "1",
             "-framerate",
             "30",
             "-i",
             chart.string(),
             "-frames:v",
             "2",
             "-vf",
             "format=gbrpf32le,zscale=tin=iec61966-2-1:pin=bt709:rin=full:t=linear:npl=100:p="
             "bt2020,zscale=pin=bt2020:tin=linear:npl=100:t=" +
                 std::string(hdr.transfer) + ":m=bt2020nc:r=tv,format=yuv420p10le",
             "-c:v",
             "libx264",
             "-crf",
             "12",
             "-preset",
             "veryfast",
             "-color_primaries",
             "bt2020",
             "-color_trc",
             hdr.transfer,
             "-colorspace",
             "bt2020nc",
             "-color_range",
             "tv",
             clip.string()}));
        const fs::path reference = folder.path() / (std::string(hdr.name) + "-ffmpeg.ppm");
        ASSERT_TRUE(mirel::testing::runFFmpegTool(
            {"-i", clip.string(), "-frames:v", "1", "-vf",
             "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:"
             "desat=0,zscale=t=bt709,format=rgb24",
             reference.string()}));
        int width = 0;
        int height = 0;
        const std::vector<std::uint8_t> expected = readPPM(reference, width, height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        const DecodedPictures pictures = decodeBothWays(clip);
        for (const auto& [path, picture] :
             {std::pair{"canvas", &pictures.canvas}, std::pair{"export", &pictures.exported}}) {
            SCOPED_TRACE(path);
            ASSERT_EQ(picture->width, kWidth);
            ASSERT_EQ(picture->height, kHeight);
            const ToneMapComparison result = compareWithReference(*picture, expected);
            EXPECT_LE(result.meanLightness, 1) << result.report;
            EXPECT_LE(result.worstLightness, 3) << result.report;
            EXPECT_LE(result.meanHueDegrees, 2) << result.report;
            EXPECT_LE(result.worstHueDegrees, 6) << result.report;
            EXPECT_LE(result.meanDeltaE, 1.2) << result.report;
            EXPECT_LE(result.worstDeltaE, 5) << result.report;
            if (std::getenv("MIREL_SCREEN_COLOUR_DUMP") != nullptr) {
                std::printf(
                    "%s, %s: L* mean %.2f worst %.2f, hue mean %.2f worst %.2f, "
                    "dE2000 mean %.2f worst %.2f\n",
                    hdr.name, path, result.meanLightness, result.worstLightness,
                    result.meanHueDegrees, result.worstHueDegrees, result.meanDeltaE,
                    result.worstDeltaE);
            }
        }
    }
}

}  // namespace
}  // namespace mirel::canvas
