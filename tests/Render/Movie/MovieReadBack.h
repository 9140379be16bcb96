#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What the tests read back from a written movie with FFmpeg's libraries.
namespace mirel::testing::movie {

struct VideoTrackInfo {
    std::string codecName;
    std::string codecTag;
    int profile = -1;
    std::string pixelFormat;
    int width = 0;
    int height = 0;
    int colorPrimaries = 0;
    int colorTransfer = 0;
    int colorMatrix = 0;
    std::int64_t frameCount = 0;
    double durationSeconds = 0;
    double frameRate = 0;
};

struct AudioTrackInfo {
    std::string codecName;
    int sampleRate = 0;
    int channels = 0;
    double startSeconds = 0;
    double durationSeconds = 0;
};

struct MovieInfo {
    std::string formatName;
    int videoTracks = 0;
    int audioTracks = 0;
    VideoTrackInfo video;
    AudioTrackInfo audio;
};

MovieInfo readMovie(const std::filesystem::path& file);
// Every decoded frame of the first video track as 8-bit RGBA (straight alpha), in order, in the
// primaries the movie is stored in.
std::vector<std::vector<std::uint8_t>> decodeFrames(const std::filesystem::path& file);
// The first audio track decoded to mono floats at its own rate (channels averaged), with the
// time of the first sample.
struct DecodedAudio {
    int sampleRate = 0;
    double startSeconds = 0;
    std::vector<float> samples;
};
DecodedAudio decodeAudio(const std::filesystem::path& file);

}  // namespace mirel::testing::movie
