/*
 * Makes test videos of the colour chart and measures how far a shown picture strays from it. The
 * chart is written as a plain picture, which the ffmpeg tool encodes in a child process. On the
 * way back, the middle of each patch is averaged and compared with its source colour by CIEDE2000.
 * Writing and comparing use the same column and row layout, so a picture has to show the chart
 * edge to edge for the patches to line up.
 */
#include "TestSupport/ColourChartVideo.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

// POSIX leaves this declaration to the program; the child process gets the environment through it.
extern char** environ;

namespace mirel::testing {

void writeColourChartPicture(const std::filesystem::path& file, int width, int height) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The binary PPM header: size and highest sample value, followed by three raw bytes per pixel
    // from the top row down.
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y) {
        // Integer division spreads the rows over the height: at 70 pixels, y 0 to 9 give row 0 and
        // y 69 gives 483 / 70 = 6, the last row.
        const int row = y * kColourChartRows / height;
        for (int x = 0; x < width; ++x) {
            const int column = x * kColourChartColumns / width;
            const ColourPatch& patch =
                kColourChartPatches[static_cast<std::size_t>(row * kColourChartColumns + column)];
            const char bytes[3] = {static_cast<char>(patch.r), static_cast<char>(patch.g),
                                   static_cast<char>(patch.b)};
            out.write(bytes, 3);
        }
    }
}

bool runFFmpegTool(const std::vector<std::string>& arguments) {
    // With -nostdin the tool doesn't read the test's input, and -y replaces an existing file
    // without asking.
    std::vector<std::string> all{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // Holds pointers into the strings of `all`, which must not change or go away before the spawn.
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // Looks the tool up in PATH and returns an error number directly, so nonzero means that no
    // child was started.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait; trying again collects the child's status.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as failed too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool writeColourChartVideo(const std::filesystem::path& file, int width, int height,
                           const std::string& filters, const std::vector<std::string>& tags) {
    const std::filesystem::path picture = file.string() + ".ppm";
    writeColourChartPicture(picture, width, height);
    // -loop repeats the single picture and -frames:v ends the movie after two frames.
    std::vector<std::string> arguments{
        "-loop", "1",     "-framerate", "30",      "-i",   picture, "-frames:v", "2",
        "-vf",   filters, "-c:v",       "libx264", "-crf", "12",    "-preset",   "veryfast"};
    // ffmpeg applies options to the next file named, so the tags go after the input and before the
    // output.
    arguments.insert(arguments.end(), tags.begin(), tags.end());
    arguments.push_back(file.string());
    const bool written = runFFmpegTool(arguments);
    // The picture is removed whether or not the encoding worked.
    std::filesystem::remove(picture);
    return written;
}

std::array<int, 3> meanColourAround(const std::vector<std::uint8_t>& pixels, int width, int height,
                                    int x, int y, int reach) {
    double sum[3] = {0, 0, 0};
    int count = 0;
    // The square is cut off at the picture's edges, so fewer pixels count there. If it lies wholly
    // outside, the count stays 0 and the division below uses 1.
    for (int py = std::max(0, y - reach); py <= std::min(height - 1, y + reach); ++py) {
        for (int px = std::max(0, x - reach); px <= std::min(width - 1, x + reach); ++px) {
            // Four bytes per pixel; the loop reads three and leaves alpha out.
            const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(py) * width + px) * 4;
            for (int c = 0; c < 3; ++c) {
                sum[c] += p[c];
            }
            ++count;
        }
    }
    std::array<int, 3> mean{};
    for (int c = 0; c < 3; ++c) {
        mean[static_cast<std::size_t>(c)] =
            static_cast<int>(std::lround(sum[c] / std::max(count, 1)));
    }
    return mean;
}

ColourChartDifference compareWithColourChart(const std::vector<std::uint8_t>& rgba, int width,
                                             int height) {
    ColourChartDifference result;
    if (width < 1 || height < 1 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        // A huge difference makes a missing picture exceed a tolerance, where the default zeros
        // would look like a perfect match.
        result.worst = result.mean = 1e9;
        result.report = " no picture\n";
        return result;
    }
    // A fifth of the shorter patch side keeps the square clear of the borders, where compression
    // mixes neighbours. At 500 × 700 a patch is 100 × 100 and the reach 20, a square of 41 pixels.
    const int reach =
        std::max(1, std::min(width / kColourChartColumns, height / kColourChartRows) / 5);
    std::ostringstream report;
    for (int row = 0; row < kColourChartRows; ++row) {
        for (int column = 0; column < kColourChartColumns; ++column) {
            const int index = row * kColourChartColumns + column;
            const ColourPatch& source = kColourChartPatches[static_cast<std::size_t>(index)];
            // The half step lands on the patch's centre: column 2 of 5 at width 500 gives x 250.
            const auto seen = meanColourAround(
                rgba, width, height, static_cast<int>((column + 0.5) * width / kColourChartColumns),
                static_cast<int>((row + 0.5) * height / kColourChartRows), reach);
            const double difference = deltaE2000(labFromSRGB(source.r, source.g, source.b),
                                                 labFromSRGB(seen[0], seen[1], seen[2]));
            result.mean += difference / static_cast<double>(kColourChartPatches.size());
            result.worst = std::max(result.worst, difference);
            report << " #" << index << " (" << source.r << "," << source.g << "," << source.b
                   << ") shows (" << seen[0] << "," << seen[1] << "," << seen[2]
                   << "): " << std::round(difference * 10) / 10 << "\n";
        }
    }
    result.report = report.str();
    return result;
}

}  // namespace mirel::testing
