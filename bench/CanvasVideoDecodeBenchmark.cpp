// Background video decoding as the canvas's decoder runs it: a 1080p H.264 clip decoded frame
// after frame and converted to RGBA; and a phone's 1080p HDR recording (moving, 10-bit HEVC,
// BT.2020 HLG), whose conversion maps and tone maps every pixel. The counter "realtime" is how
// many seconds of video one second of decoding gives: decode ÷ real time, at least 1.2 for the
// HDR recording (2 for the SDR clip).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "BenchmarkProject.h"
#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"
#include "TestSupport/ColourChartVideo.h"

#include <filesystem>
#include <stdexcept>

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

// Six seconds of a phone's HDR recording: a moving, turning and zooming test picture taken to
// BT.2020 HLG in linear light, as 1080p30 10-bit HEVC (libx265), tagged as phones tag it. Made
// with the ffmpeg tool when the benchmark starts.
struct HDRClip {
    std::filesystem::path folder;
    std::filesystem::path file;
    HDRClip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirel-bench-XXXXXX");
        folder = ::mkdtemp(pattern.data());
        file = folder / "hlg.mp4";
        if (!mirel::testing::runFFmpegTool(mirel::bench::phoneHLGClipArguments(6, file))) {
            throw std::runtime_error("ffmpeg could not make the HLG clip");
        }
    }
    ~HDRClip() { std::filesystem::remove_all(folder); }
};

template <typename Made>
void decodeAll(benchmark::State& state, const Made& clip) {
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

void BM_Decode1080pH264(benchmark::State& state) {
    static Clip clip;
    decodeAll(state, clip);
}
BENCHMARK(BM_Decode1080pH264)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode1080pHLG(benchmark::State& state) {
    static HDRClip clip;
    decodeAll(state, clip);
}
BENCHMARK(BM_Decode1080pHLG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
