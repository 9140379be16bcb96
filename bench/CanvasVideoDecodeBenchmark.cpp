// Background video decoding as the canvas's player runs it: a 1080p H.264 clip decoded frame
// after frame on one core (the decoder is single-threaded) and converted to RGBA. The counter
// "realtime" is how many seconds of video one second of decoding gives (at least 2 is the aim).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"

#include <filesystem>

namespace {

struct Clip {
    std::filesystem::path folder;
    std::filesystem::path file;
    Clip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirel-bench-XXXXXX");
        folder = ::mkdtemp(pattern.data());
        file = folder / "clip.mp4";
        mirel::canvas::testing::TestClip clip;
        clip.width = 1920;
        clip.height = 1080;
        clip.h264 = true;
        clip.seconds = 4;
        clip.withSound = false;
        clip.write(file);
    }
    ~Clip() { std::filesystem::remove_all(folder); }
};

void BM_Decode1080pH264(benchmark::State& state) {
    static Clip clip;
    double seconds = 0;
    for (auto _ : state) {
        mirel::canvas::VideoFrameDecoder decoder(clip.file, clip.folder);
        int frames = 0;
        while (auto frame = decoder.next()) {
            benchmark::DoNotOptimize(frame->image->bytes.data());
            ++frames;
        }
        seconds += frames * decoder.frameDuration();
    }
    state.counters["realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Decode1080pH264)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
