// Background video decoding as the canvas's decoder runs it: a 1080p H.264 clip decoded frame
// after frame and converted to RGBA; and a phone's 1080p HDR recording (moving, 10-bit HEVC,
// BT.2020 HLG), whose conversion maps and tone maps every pixel. The counter "realtime" is how
// many seconds of video one second of decoding gives: decode ÷ real time, at least 1.2 for the
// HDR recording (2 for the SDR clip).

#include <benchmark/benchmark.h>

#include <stdlib.h>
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
        if (!mirel::testing::runFFmpegTool(
                {"-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=1920x1080:rate=30:duration=6",
                 "-vf",
                 "rotate=a=0.25*t:fillcolor=black,zoompan=z='1+0.2*sin(on/25)':d=1:s=1920x1080:"
                 "fps=30,format=gbrpf32le,zscale=tin=iec61966-2-1:pin=bt709:rin=full:t=linear:"
                 "npl=100:p=bt2020,zscale=pin=bt2020:tin=linear:npl=100:t=arib-std-b67:m=bt2020nc:"
                 "r=tv,format=yuv420p10le",
                 "-c:v",
                 "libx265",
                 "-preset",
                 "veryfast",
                 "-x265-params",
                 "log-level=error",
                 "-b:v",
                 "12M",
                 "-tag:v",
                 "hvc1",
                 "-color_primaries",
                 "bt2020",
                 "-color_trc",
                 "arib-std-b67",
                 "-colorspace",
                 "bt2020nc",
                 file.string()})) {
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
