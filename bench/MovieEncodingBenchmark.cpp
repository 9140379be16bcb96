// The movie writers on their own, for comparison with the export pipeline that overlaps them
// with rendering:
//   - a 10-second 1920 x 1080 H.264 movie at 30 frames per second (300 frames);
//   - one second of 3840 x 2160 ProRes 4444 with alpha (30 frames);
//   - muxing 10 seconds of music into a finished video-only movie (decode, resample, mix, AAC).
// Frames are made up front (a moving gradient, so the encoder has real work). Run from the
// release build on a disk-backed folder:
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/MovieEncodingBenchmark
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Movie/MovieAudioMuxer.h"
#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Support/UUID.h"
#include "Render/Audio/AudioProjectFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;

// The UUID gives each call a new folder, so runs sharing the same base folder do not meet. The
// caller removes it when its loop is done.
fs::path benchmarkFolder() {
    const char* configured = std::getenv("MIREL_BENCH_DIR");
    const fs::path folder =
        fs::path(configured != nullptr ? configured : fs::temp_directory_path()) /
        ("mirel-movie-bench-" + support::makeUUIDString());
    fs::create_directories(folder);
    return folder;
}

// Builds tightly packed frames of four bytes a pixel, alpha last, with the colours already
// multiplied by alpha. Each frame shifts the pattern by its index, so neighbouring frames differ.
// Eight frames take about 66 MB at 1920 x 1080 and 265 MB at 3840 x 2160.
std::vector<engine::ImageData> gradientFrames(int width, int height, int count, bool alpha) {
    std::vector<engine::ImageData> frames;
    for (int index = 0; index < count; ++index) {
        engine::ImageData image;
        image.width = width;
        image.height = height;
        // The cast comes first so that the whole product is computed in std::size_t rather than
        // int.
        image.bytes.resize(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * width + x) * 4];
                const std::uint8_t a =
                    alpha ? static_cast<std::uint8_t>((x + index * 7) % 256) : 255;
                // Scaling by a / 255 keeps a colour from exceeding its alpha. At x = 100 in frame
                // 3, alpha is 100 + 21 = 121 and this byte is 139 * 121 / 255 = 65; with alpha 255
                // the value passes unchanged.
                pixel[0] = static_cast<std::uint8_t>(((x + index * 13) % 256) * a / 255);
                pixel[1] = static_cast<std::uint8_t>(((y * 2 + index * 5) % 256) * a / 255);
                // The exclusive or of x and y adds fine detail that the smooth ramps of the other
                // channels lack.
                pixel[2] = static_cast<std::uint8_t>((((x ^ y) + index) % 256) * a / 255);
                pixel[3] = a;
            }
        }
        frames.push_back(std::move(image));
    }
    return frames;
}

// The frame rate of 30 here matches the 30 that the callers hand to the encoder and to each
// append; change them together.
render::RenderSceneOutputSettings settingsFor(int width, int height, render::RenderMovieCodec codec,
                                              render::RenderMovieContainer container) {
    render::RenderSceneOutputSettings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 30;
    settings.quality = 0.8;
    settings.movieCodec = codec;
    settings.movieContainer = container;
    return settings;
}

// Times the whole life of a movie, from opening the encoder through the appends to finish().
// Making the frames and deleting the results stay outside the measured time.
void encodeMovie(benchmark::State& state, int width, int height, int frameCount,
                 render::RenderMovieCodec codec, render::RenderMovieContainer container,
                 bool alpha) {
    const fs::path folder = benchmarkFolder();
    // Eight distinct frames, cycled: enough motion without holding 300 frames in memory.
    const std::vector<engine::ImageData> frames = gradientFrames(width, height, 8, alpha);
    const auto settings = settingsFor(width, height, codec, container);
    int run = 0;
    for (auto _ : state) {
        const fs::path file = folder / ("movie-" + std::to_string(run++) + ".mov");
        render::MovieFrameEncoder encoder(file, width, height, 30,
                                          render::FinalOutputColorSpace::sRGB, settings, alpha);
        for (int index = 0; index < frameCount; ++index) {
            // The image wraps around while the frame number keeps counting: frame 299 shows image
            // 299 % 8 = 3.
            encoder.append({frames[static_cast<std::size_t>(index) % frames.size()]}, index, 30);
        }
        encoder.finish();
        // Deleting inside the loop keeps one movie on disk at a time, and the pause keeps the
        // deletion out of the figure.
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
    // Counts frames as items, so the reported rate reads as frames encoded per second.
    state.SetItemsProcessed(state.iterations() * frameCount);
    fs::remove_all(folder);
}

void BM_EncodeH264_1080p_10s(benchmark::State& state) {
    encodeMovie(state, 1920, 1080, 300, render::RenderMovieCodec::h264,
                render::RenderMovieContainer::mp4, false);
}
// Wall-clock time is used because the default, the CPU time of the calling thread, leaves out work
// done on other threads. The fixed iteration count keeps the library from repeating so long a run
// until its minimum time is reached.
BENCHMARK(BM_EncodeH264_1080p_10s)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_EncodeProRes4444_2160p_1s(benchmark::State& state) {
    // Passing true for alpha gives both the frames and the encoder a varying alpha channel.
    encodeMovie(state, 3840, 2160, 30, render::RenderMovieCodec::proRes4444,
                render::RenderMovieContainer::mov, true);
}
BENCHMARK(BM_EncodeProRes4444_2160p_1s)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

void BM_MuxMusic_10s(benchmark::State& state) {
    const fs::path folder = benchmarkFolder();
    const fs::path videoOnly = folder / "video-only.mp4";
    {
        // The input movie is made once, untimed. The inner scope releases the frames and the
        // encoder before muxing starts, and finish() has completed the file by then.
        const std::vector<engine::ImageData> frames = gradientFrames(640, 360, 8, false);
        render::MovieFrameEncoder encoder(videoOnly, 640, 360, 30,
                                          render::FinalOutputColorSpace::sRGB,
                                          settingsFor(640, 360, render::RenderMovieCodec::h264,
                                                      render::RenderMovieContainer::mp4),
                                          false);
        // 300 frames at 30 per second make the 10 seconds that the music is muxed into.
        for (int index = 0; index < 300; ++index) {
            encoder.append({frames[index % 8]}, index, 30);
        }
        encoder.finish();
    }
    testing::audio::AudioProject project(folder / "project", 10);
    project.addBackgroundMusic(testing::media::AudioTrackFixture{0, 4, 44100, 2, {0.5, 1.5}}, 0.8,
                               true);
    // Resolved once ahead of the loop, so the timings cover the mux alone and not the planning.
    const std::optional<render::SceneAudioRenderPlan> plan =
        render::SceneAudioRenderPlan::resolve(project.document(), project.package());
    int run = 0;
    for (auto _ : state) {
        // Each pass reads the same video-only movie and writes a file of its own, so the input
        // serves every iteration.
        const fs::path file = folder / ("muxed-" + std::to_string(run++) + ".mp4");
        render::MovieAudioMuxer().mux(videoOnly, *plan, file, render::RenderMovieContainer::mp4);
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_MuxMusic_10s)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
