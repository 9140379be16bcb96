#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/ColourDifference.h"

// Patch videos made at test time with the ffmpeg tool: the colour chart, filling the picture edge
// to edge, encoded by libx264 as a phone or a screen recorder would.
namespace mirel::testing {

// Writes the chart as a binary PPM picture of `width` × `height`.
void writeColourChartPicture(const std::filesystem::path& file, int width, int height);

// Runs the ffmpeg tool with `arguments` after its quiet, overwriting defaults; true on success.
bool runFFmpegTool(const std::vector<std::string>& arguments);

// A two-frame H.264 movie (CRF 12) of the chart at `width` × `height`, encoded through the
// filter chain `filters` (which picks the matrix, range and pixel format) and tagged with
// `tags` (ffmpeg's output options such as "-colorspace", "bt709"). False when ffmpeg fails.
bool writeColourChartVideo(const std::filesystem::path& file, int width, int height,
                           const std::string& filters, const std::vector<std::string>& tags);

// The mean 8-bit RGB of the square of pixels `reach` either side of (x, y) in RGBA `pixels`.
std::array<int, 3> meanColourAround(const std::vector<std::uint8_t>& pixels, int width, int height,
                                    int x, int y, int reach);

// Every patch's centre in a picture that shows the chart edge to edge, against its source.
struct ColourChartDifference {
    double mean = 0;
    double worst = 0;
    std::string report;
};
ColourChartDifference compareWithColourChart(const std::vector<std::uint8_t>& rgba, int width,
                                             int height);

}  // namespace mirel::testing
