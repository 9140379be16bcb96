// Background video decoding as the canvas's decoder runs it: a 1080p H.264 clip decoded frame
// after frame and converted to RGBA; and a phone's 1080p HDR recording (moving, 10-bit HEVC,
// BT.2020 HLG), whose conversion maps and tone maps every pixel. The counter "realtime" is how
// many seconds of video one second of decoding gives: decode ÷ real time, at least 1.2 for the
// HDR recording (2 for the SDR clip). The counter "cpu_per_video_second" is the CPU time of every
// thread for one second of video: the HDR recording's beside that of the same moving picture as a
// phone's 1080p SDR H.264 recording (BM_Decode1080pH264Moving) is what playing it costs more.

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>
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

// The CPU time of the whole process (every decoding and converting thread), in seconds.
double processCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The HDR clip's moving picture as a phone's SDR recording: 1080p30 H.264, BT.709.
struct MovingSDRClip {
    std::filesystem::path folder;
    std::filesystem::path file;
    MovingSDRClip() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirel-bench-XXXXXX");
        folder = ::mkdtemp(pattern.data());
        file = folder / "sdr.mp4";
        if (!mirel::testing::runFFmpegTool(
                {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=6", "-vf",
                 "rotate=a=0.25*t:fillcolor=black,zoompan=z='1+0.2*sin(on/25)':d=1:s=1920x1080:"
                 "fps=30,format=yuv420p",
                 "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M", "-color_primaries",
                 "bt709", "-color_trc", "bt709", "-colorspace", "bt709", file.string()})) {
            throw std::runtime_error("ffmpeg could not make the SDR clip");
        }
    }
    ~MovingSDRClip() { std::filesystem::remove_all(folder); }
};

template <typename Made>
void decodeAll(benchmark::State& state, const Made& clip) {
    double seconds = 0;
    const double cpuBefore = processCPUSeconds();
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
    // CPU seconds of all threads for one second of video: what playing it takes from the canvas
    // on a busy machine.
    state.counters["cpu_per_video_second"] =
        seconds > 0 ? (processCPUSeconds() - cpuBefore) / seconds : 0;
}

void BM_Decode1080pH264(benchmark::State& state) {
    static Clip clip;
    decodeAll(state, clip);
}
BENCHMARK(BM_Decode1080pH264)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode1080pH264Moving(benchmark::State& state) {
    static MovingSDRClip clip;
    decodeAll(state, clip);
}
BENCHMARK(BM_Decode1080pH264Moving)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode1080pHLG(benchmark::State& state) {
    static HDRClip clip;
    decodeAll(state, clip);
}
BENCHMARK(BM_Decode1080pHLG)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
