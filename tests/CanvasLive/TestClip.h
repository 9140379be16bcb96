#pragma once

#include <filesystem>
#include <vector>

#include "Mirel/Engine/ImageData.h"

namespace mirel::canvas::testing {

// A movie made for the playback tests with FFmpeg's own encoders (MPEG-4 Part 2 video and PCM
// sound in a QuickTime file): every picture shows its frame number as eight black or white bars
// (most significant bit on the left), and the sound is silent except for a 2 ms click at each of
// `clicks` (seconds).
struct TestClip {
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 96;
    int width = kWidth;
    int height = kHeight;
    // H.264 (libx264, the camera and screen-recording codec) instead of MPEG-4 Part 2.
    bool h264 = false;
    int framesPerSecond = 30;
    // B-frames between reference frames: a decoder then reorders, giving out its first picture
    // only after reading the frames it needs for the ones that follow.
    int bFrames = 0;
    double seconds = 3;
    std::vector<double> clicks;
    bool withSound = true;

    void write(const std::filesystem::path& file) const;
    // The frame number a decoded picture shows (-1 when the bars cannot be read).
    static int frameNumber(const engine::ImageData& image);
};

}  // namespace mirel::canvas::testing
