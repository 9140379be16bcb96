// Background video decoding as the canvas's player runs it: a 1080p H.264 clip decoded frame
// after frame on one core (the decoder is single-threaded) and converted to RGBA; and a phone's
// 1080p HDR recording (10-bit BT.2020 HLG), whose conversion maps and tone maps every pixel. The
// counter "realtime" is how many seconds of video one second of decoding gives (at least 2 is the
// aim).

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"
#include "TestSupport/ColourChartVideo.h"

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

// Four seconds of the colour chart as a 1080p 10-bit HLG H.264 recording.
struct HDRClip {
    std::filesystem::path folder;
    std::filesystem::path file;
    HDRClip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirel-bench-XXXXXX");
        folder = ::mkdtemp(pattern.data());
        file = folder / "hlg.mp4";
        const std::filesystem::path chart = folder / "chart.ppm";
        mirel::testing::writeColourChartPicture(chart, 1920, 1080);
        mirel::testing::runFFmpegTool(
            {"-loop",
             "1",
             "-framerate",
             "30",
             "-i",
             chart.string(),
             "-frames:v",
             "120",
             "-vf",
             "format=gbrpf32le,zscale=tin=iec61966-2-1:pin=bt709:rin=full:t=linear:npl=100:p="
             "bt2020,zscale=pin=bt2020:tin=linear:npl=100:t=arib-std-b67:m=bt2020nc:r=tv,"
             "format=yuv420p10le",
             "-c:v",
             "libx264",
             "-preset",
             "ultrafast",
             "-color_primaries",
             "bt2020",
             "-color_trc",
             "arib-std-b67",
             "-colorspace",
             "bt2020nc",
             file.string()});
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
