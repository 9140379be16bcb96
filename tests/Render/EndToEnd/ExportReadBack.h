#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Render/Movie/MovieReadBack.h"

// Reads the end-to-end exports back as a viewer would: stills and image sequences with Qt's image
// readers, movies with FFmpeg, and the frames a web animation embeds.
namespace mirel::render::testing::endToEnd {

// Straight RGBA bytes of the image file (PNG, JPEG, ...) and its size; empty when unreadable.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool hasColorProfile = false;
    // The embedded ICC profile, empty when there is none.
    std::string iccProfile;
};
DecodedImage decodeImage(const std::filesystem::path& file);
DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes);

// The pixels of `image`, taken to be in the colour space of `iccProfile`, converted to sRGB.
std::vector<std::uint8_t> convertedToSRGB(const DecodedImage& image, const std::string& iccProfile);

// The mean absolute difference of the first `channels` channels of two RGBA images of one size.
double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int channels = 3);

// The time of the first decoded sample louder than 0.3 of full scale, or -1 when none is.
double firstClickSeconds(const mirel::testing::movie::DecodedAudio& audio);

// The file name of frame `index` of an image sequence ("frame-0007.png").
std::string sequenceFrameName(int index, const std::string& extension);

// What FFmpeg reads back from a movie of one codec in one container.
struct MovieFormat {
    std::string codecName;
    std::string codecTag;
    int profile = -1;
    // The pixel format is any one of these.
    std::vector<std::string> pixelFormats;
    // Found within the container's names as FFmpeg lists them ("mov,mp4,m4a,...").
    std::string formatName;
};
inline const MovieFormat kH264MP4{"h264", "avc1", 100, {"yuv420p"}, "mp4"};
inline const MovieFormat kHEVCMP4{"hevc", "hvc1", 1, {"yuv420p"}, "mp4"};
inline const MovieFormat kProRes4444MOV{
    "prores", "ap4h", 4, {"yuva444p10le", "yuva444p12le"}, "mov"};

// What a movie takes from its canvas: size, frames and rate, the primaries of its colour space
// (FFmpeg's numbers: 1 for sRGB, 12 for Display P3) and the background music's first click.
struct MovieCanvas {
    int width = 0;
    int height = 0;
    int frameCount = 0;
    double frameRate = 0;
    int colorPrimaries = 0;
    double clickSeconds = 0;
};

// Expects `file` to hold one video track of `format` showing `canvas` with the sRGB transfer and
// the BT.709 matrix, and one stereo AAC track at 48 kHz whose first click lies within a frame of
// the canvas' click.
void expectMovie(const std::filesystem::path& file, const MovieFormat& format,
                 const MovieCanvas& canvas);

// A web animation's header, its layer count and the JPEG image each asset embeds (an empty
// image, with a failure recorded, for an asset that holds no JPEG).
struct WebAnimation {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> frameRate;
    std::optional<std::int64_t> frameCount;
    std::size_t layerCount = 0;
    std::vector<DecodedImage> frames;
};
WebAnimation readWebAnimation(const std::filesystem::path& file);

}  // namespace mirel::render::testing::endToEnd
