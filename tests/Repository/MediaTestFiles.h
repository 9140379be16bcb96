#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Small media files written by the tests themselves: images with Qt, movies with FFmpeg's
// encoders (MPEG-4 Part 2, H.264 or HEVC video, AAC audio), so no binary fixtures are needed.
namespace mirel::testing::media {

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

// An image of the size in a Qt format ("PNG", "JPEG", "WEBP").
std::string encodeImage(int width, int height, const char* format);
// A PNG of random pixels (RGBA, side x side), which compresses to about its raw size.
std::string noisePNG(int side, unsigned seed);
// A JPEG whose EXIF block carries the orientation tag (1 to 8).
std::string jpegWithOrientation(int width, int height, int orientation);
// A small PNG whose header claims another size (the pixel data does not match it), enough for
// anything that reads only the header.
std::string pngClaimingSize(std::uint32_t width, std::uint32_t height);
// A mono 16-bit PCM WAV file of `samples` samples at 8 kHz.
std::string monoWAV(std::uint32_t samples);

struct MovieOptions {
    // FFmpeg muxer: "mp4", "mov", "matroska", "avi".
    std::string container = "mp4";
    bool hasVideo = true;
    // Video encoder: "mpeg4", "h264" (libx264) or "hevc" (libx265, tagged "hvc1").
    std::string videoCodec = "mpeg4";
    int width = 64;
    int height = 48;
    int frames = 5;
    int framesPerSecond = 10;
    // When above 0, the last frame is placed so that the movie ends at this time.
    double endSeconds = 0;
    // Display rotation written into the track (degrees, counter-clockwise).
    double rotationDegrees = 0;
    bool hasAudio = false;
    double audioStartSeconds = 0;
    double audioSeconds = 0.5;
};
void writeMovie(const std::filesystem::path& file, const MovieOptions& options = {});

}  // namespace mirel::testing::media
