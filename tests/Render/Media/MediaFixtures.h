#pragma once

#include <filesystem>
#include <vector>

// Media files the render tests write themselves with FFmpeg's libraries: movies with MPEG-4
// video whose frames each have one flat colour, and PCM audio tracks that are silent except for
// short clicks at known times.
namespace mirel::testing::media {

struct AudioTrackFixture {
    double startSeconds = 0;
    double seconds = 1;
    int sampleRate = 44100;
    int channels = 1;
    // Times, relative to the file's timeline, of 5 ms full-scale clicks.
    std::vector<double> clickSeconds;
};

struct MovieFixture {
    bool hasVideo = true;
    int width = 64;
    int height = 48;
    int frames = 12;
    int framesPerSecond = 10;
    std::vector<AudioTrackFixture> audioTracks;
};

// A QuickTime movie (the extension of `file` does not matter).
void writeMovie(const std::filesystem::path& file, const MovieFixture& fixture);
// A 16-bit PCM WAVE file.
void writeWave(const std::filesystem::path& file, const AudioTrackFixture& track);
// The flat colour of frame `index` in a fixture movie (red, green, blue).
std::vector<int> frameColor(int index);

}  // namespace mirel::testing::media
