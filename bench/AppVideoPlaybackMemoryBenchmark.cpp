// Peak memory of the release application playing a screen video on a device beside FFmpeg
// decoding the same file in real time, both as whole processes in one run; and how many frames
// its canvas shows while it plays. Our side is the Mirel executable (window, canvas, renderer,
// device models and workspace included) opening a project made from the shipped launch template
// whose phone shows the video on its screen; MIREL_BENCH_PLAYBACK_SECONDS makes it play from the
// start and end after that many seconds. Cases:
//   4k     (the default) a 3840 x 2160 H.264 screen recording; the other side is
//          `ffmpeg -re -i <file> -f null -` for as long. Each side's peak resident set is printed
//          per pair, the pairs alternating which side runs first, then the median ratio
//          (ours / ffmpeg) and its spread.
//   hlg    the same with a phone's HDR recording: 1080p30, moving, 10-bit HEVC, BT.2020 HLG.
//   frames the video frames given to the canvas's screen each second while playing ÷ the clip's
//          rate, the canvas frames rendered ÷ the same, the canvas renders per new video frame
//          (the camera is still) and the median render, from the application's trace
//          (MIREL_TRACE_FILE), and the share of renders that drew only the screen again, for the
//          HLG recording beside a 1080p30 H.264 SDR recording of the same moving picture, the runs
//          alternating after one run not counted, then the medians and HLG's ÷ SDR's. Playback
//          before the canvas has loaded, and its first second, are left out. The anchor, run after
//          each pair: `ffmpeg -re` decoding the HLG clip, its frames each second of its whole run ÷
//          the clip's rate, and the canvas's HLG figures ÷ that. For the loaded figure run the
//          benchmark pinned to four cores beside two busy loops on them (`taskset -c 0-3`).
// It needs an X display: run from the release build as
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/AppVideoPlaybackMemoryBenchmark
//     [pairs=3] [seconds=10] [case=4k]
// MIREL_BENCH_EXECUTABLE=<file> starts another build of the application.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "ProcessPeakMemory.h"

namespace {

namespace fs = std::filesystem;
namespace scene = mirel::scene;

constexpr const char* kProjectID = "project_playback_memory";
constexpr const char* kAssetID = "asset_screen_video";
constexpr const char* kDeviceInstance = "device_primary";
constexpr const char* kScreenSlot = "primary";

std::string readText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The launch template as a library project whose phone plays `video` on its screen from the
// start, on a canvas long enough for the whole run.
void writePlaybackProject(const fs::path& package, const fs::path& video, int seconds) {
    // The library names a project's folder by its identifier.
    const std::string projectID = package.stem().string();
    const fs::path templateFile = fs::path(MIREL_SOURCE_DIR) / "Resources" / "Templates" /
                                  "template_project_launch.mirel" / "project.json";
    scene::SceneDocumentCodec codec;
    scene::SceneDocument document = codec.decode(
        readText(templateFile), scene::SceneDocumentCodec::IdentityContext::templateProject);
    document.projectID = projectID;
    document.metadata.name = "Playback memory";
    document.metadata.extensionFields.erase("mirel.project.creation");
    document.canvas.duration = seconds + 5;
    document.revision = 2;

    fs::create_directories(package / "Assets" / "Backgrounds");
    scene::SceneBackgroundAssetRecord record;
    record.id = kAssetID;
    record.kind = scene::SceneBackgroundMediaKind::video;
    record.relativePath = std::string("Assets/Backgrounds/") + kAssetID + ".mp4";
    record.contentTypeIdentifier = "public.mpeg-4";
    const fs::path file = package / record.relativePath;
    fs::copy_file(video, file, fs::copy_options::overwrite_existing);
    record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
    record.sha256 = "sha256:" + mirel::support::sha256HexOfFile(file);
    record.operationID = std::string("import-") + kAssetID;
    record.destination = scene::SceneProjectMediaDestination::screen;
    record.importedSettings.reference = {kAssetID, scene::SceneBackgroundMediaKind::video,
                                         scene::SceneBackgroundMediaOrigin::importedFile};
    record.importedSettings.videoPlayback = scene::SceneBackgroundVideoPlayback{
        .loops = false, .timelineStartSeconds = 0, .sourceTimeOffsetSeconds = 0};
    record.previousRevision = 1;
    record.revision = 2;
    record.importedAt = *mirel::support::parseISO8601("2024-05-01T10:00:00Z");

    std::vector<scene::SceneDeviceInstance> devices =
        scene::SceneDeviceProjection::devices(document);
    for (scene::SceneDeviceInstance& device : devices) {
        if (device.id == kDeviceInstance) {
            record.screenTarget =
                scene::SceneDeviceScreenTarget{device.id, device.deviceID, kScreenSlot, {}};
            scene::SceneDeviceScreenPresentation presentation;
            presentation.media = record.importedSettings;
            record.screenTarget->presentation = presentation;
            device.screenPresentations[kScreenSlot] = presentation;
            device.screenContent[kScreenSlot] = kAssetID;
        }
    }
    document = scene::SceneBackgroundAssetProjection::replacing(record, document);
    document = scene::SceneDeviceProjection::applying(devices, document);
    mirel::support::writeFileAtomically(package / "project.json", codec.encode(document));
}

// The clips' frame rate.
constexpr int kClipRate = 30;

// A phone's recording of FFmpeg's moving test picture, turning and zooming, 1080p30: SDR H.264
// (BT.709), or HDR 10-bit HEVC (the picture taken to BT.2020 HLG in linear light, tagged as
// phones tag it). Made the same way on every run.
bool writePhoneClip(const fs::path& file, int seconds, bool hdr) {
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    if (hdr) {
        const std::vector<std::string> arguments =
            mirel::bench::phoneHLGClipArguments(seconds, file);
        command.insert(command.end(), arguments.begin(), arguments.end());
    } else {
        command.insert(
            command.end(),
            {"-f", "lavfi", "-i",
             "testsrc2=size=1920x1080:rate=30:duration=" + std::to_string(seconds), "-vf",
             "rotate=a=0.25*t:fillcolor=black,zoompan=z='1+0.2*sin(on/25)':d=1:s=1920x1080:"
             "fps=30,format=yuv420p",
             "-c:v", "libx264", "-preset", "veryfast", "-b:v", "12M", "-color_primaries", "bt709",
             "-color_trc", "bt709", "-colorspace", "bt709", file.string()});
    }
    return mirel::bench::peakResidentMiBOfProcess(command) >= 0;
}

// What a run's trace shows from one second after the video started playing and the canvas
// finished loading (its device models and shaders) to the trace's last moment: the video frames
// given to the canvas's screen and the canvas frames rendered, each per second over the clip's
// rate, and the median canvas render in milliseconds.
struct PlayedFrames {
    double videoFrames = 0;
    double canvasFrames = 0;
    double rendersPerVideoFrame = 0;
    double renderMilliseconds = 0;
    double partialRenders = 0;  // renders that drew only changed screens again ÷ all renders
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Nothing, with the reason in `why`, when the video never started, the canvas never finished
// loading, under two seconds were left after both, or the canvas's screen was given no video
// frame or the canvas rendered none in them: a run whose canvas never played counts as failed.
std::optional<PlayedFrames> playedFrames(const fs::path& trace, std::string& why) {
    std::istringstream lines(readText(trace));
    std::string line;
    double started = -1;
    double loaded = -1;
    double last = 0;
    std::vector<double> installs;
    std::vector<std::pair<double, double>> renders;
    std::vector<double> partials;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        double at = 0;
        double duration = 0;
        if (!(fields >> name >> at)) {
            continue;
        }
        fields >> duration;
        last = std::max(last, at + duration);
        if (name == "video.playback.started" && started < 0) {
            started = at;
        } else if (name == "canvas.loading.ended" && loaded < 0) {
            loaded = at;
        } else if (name == "video.frame.installed") {
            installs.push_back(at);
        } else if (name == "renderer.frame.partial") {
            partials.push_back(at);
        } else if (name == "canvas.frame.render") {
            renders.emplace_back(at, duration);
        }
    }
    const double from = std::max(started, loaded) + 1e9;
    if (started < 0 || loaded < 0 || last - from < 2e9) {
        why = started < 0  ? "the video never started playing"
              : loaded < 0 ? "the canvas never finished loading"
                           : "it played under two seconds once the canvas had loaded";
        return std::nullopt;
    }
    const double seconds = (last - from) * 1e-9;
    PlayedFrames played;
    played.videoFrames =
        static_cast<double>(std::count_if(installs.begin(), installs.end(),
                                          [from](double at) { return at >= from; })) /
        seconds / kClipRate;
    std::vector<double> durations;
    for (const auto& [at, duration] : renders) {
        if (at >= from) {
            durations.push_back(duration * 1e-6);
        }
    }
    played.canvasFrames = static_cast<double>(durations.size()) / seconds / kClipRate;
    played.renderMilliseconds = median(durations);
    // A render's mark comes within its span: those after the first counted render's start.
    double firstRender = -1;
    for (const auto& [at, duration] : renders) {
        if (at >= from && (firstRender < 0 || at < firstRender)) {
            firstRender = at;
        }
    }
    played.partialRenders = durations.empty()
                                ? 0
                                : static_cast<double>(std::count_if(
                                      partials.begin(), partials.end(),
                                      [firstRender](double at) { return at >= firstRender; })) /
                                      static_cast<double>(durations.size());
    played.rendersPerVideoFrame =
        played.videoFrames > 0 ? played.canvasFrames / played.videoFrames : 0;
    if (played.videoFrames == 0 || played.canvasFrames == 0) {
        why = played.videoFrames == 0 ? "no video frame reached the canvas's screen"
                                      : "the canvas rendered no frame";
        return std::nullopt;
    }
    return played;
}

// Plays the SDR and the HLG project `pairs` times each, alternating which goes first, and prints
// each run's figures, with ffmpeg decoding `hlgVideo` in real time after each pair, then the
// medians, HLG's ÷ SDR's and the canvas's HLG figures ÷ ffmpeg's. A run still going two minutes
// after its `seconds` of playback (one that never opened its project: a startup failure waits for
// the person) is ended and fails.
int printFrameRatios(const std::string& executable, const fs::path& root, const fs::path& sdr,
                     const fs::path& hlg, const fs::path& hlgVideo, int pairs, int seconds) {
    const int limit = seconds + 120;
    // A first run, not counted, leaves the shaders compiled in the cache folder for every run
    // after it, whichever clip goes first.
    if (mirel::bench::peakResidentMiBOfProcess({executable, sdr.string()},
                                               mirel::bench::ChildOutput::kept, limit) < 0) {
        std::fprintf(stderr, "the first run failed\n");
        return 1;
    }
    std::vector<PlayedFrames> sdrRuns;
    std::vector<PlayedFrames> hlgRuns;
    std::vector<double> anchors;
    for (int pair = 0; pair < pairs; ++pair) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool hdr = (turn == 0) == (pair % 2 == 0);
            const fs::path trace =
                root / ("trace-" + std::to_string(pair) + (hdr ? "-hlg" : "-sdr"));
            setenv("MIREL_TRACE_FILE", trace.c_str(), 1);
            const double peak = mirel::bench::peakResidentMiBOfProcess(
                {executable, (hdr ? hlg : sdr).string()}, mirel::bench::ChildOutput::kept, limit);
            std::string why = "the application failed";
            const std::optional<PlayedFrames> played =
                peak < 0 ? std::nullopt : playedFrames(trace, why);
            if (!played) {
                std::fprintf(stderr, "the %s run failed: %s\n", hdr ? "HLG" : "SDR", why.c_str());
                return 1;
            }
            std::printf(
                "pair %d %s: video frames to the screen / clip rate %.3f, canvas frames / clip "
                "rate %.3f, renders / new video frame %.3f, median render %.1f ms, renders "
                "drawing only the screen %.3f (peak %.0f MiB)\n",
                pair + 1, hdr ? "HLG" : "SDR", played->videoFrames, played->canvasFrames,
                played->rendersPerVideoFrame, played->renderMilliseconds, played->partialRenders,
                peak);
            (hdr ? hlgRuns : sdrRuns).push_back(*played);
        }
        const auto began = std::chrono::steady_clock::now();
        if (mirel::bench::peakResidentMiBOfProcess(
                {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", hlgVideo.string(), "-f",
                 "null", "-"},
                mirel::bench::ChildOutput::kept, limit) < 0) {
            std::fprintf(stderr, "the ffmpeg run failed\n");
            return 1;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        anchors.push_back(wall > 0 ? seconds / wall : 0);
        std::printf("pair %d ffmpeg -re: HLG frames decoded / clip rate %.3f\n", pair + 1,
                    anchors.back());
    }
    unsetenv("MIREL_TRACE_FILE");
    const auto medianOf = [](const std::vector<PlayedFrames>& runs, double PlayedFrames::*field) {
        std::vector<double> values;
        for (const PlayedFrames& run : runs) {
            values.push_back(run.*field);
        }
        return median(values);
    };
    for (const auto& [label, field] :
         {std::pair{"video frames to the screen / clip rate", &PlayedFrames::videoFrames},
          std::pair{"canvas frames / clip rate", &PlayedFrames::canvasFrames},
          std::pair{"canvas renders / new video frame", &PlayedFrames::rendersPerVideoFrame},
          std::pair{"canvas render ms", &PlayedFrames::renderMilliseconds},
          std::pair{"canvas renders drawing only the screen / renders",
                    &PlayedFrames::partialRenders}}) {
        const double sdrMedian = medianOf(sdrRuns, field);
        const double hlgMedian = medianOf(hlgRuns, field);
        std::printf("median %s: SDR %.3f, HLG %.3f; HLG / SDR %.3f\n", label, sdrMedian, hlgMedian,
                    sdrMedian > 0 ? hlgMedian / sdrMedian : 0);
    }
    const double anchor = median(anchors);
    std::printf(
        "median ffmpeg -re HLG frames / clip rate %.3f; HLG video frames to the screen / "
        "ffmpeg's %.3f, HLG canvas frames / ffmpeg's %.3f\n",
        anchor, anchor > 0 ? medianOf(hlgRuns, &PlayedFrames::videoFrames) / anchor : 0,
        anchor > 0 ? medianOf(hlgRuns, &PlayedFrames::canvasFrames) / anchor : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const std::string clipCase = argc > 3 ? argv[3] : "4k";
    if (clipCase != "4k" && clipCase != "hlg" && clipCase != "frames") {
        std::fprintf(stderr, "unknown case \"%s\": 4k, hlg or frames\n", clipCase.c_str());
        return 1;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 1;
    }
    mirel::bench::ScratchFolder scratch;
    const fs::path& root = scratch.path();
    mirel::bench::usePrivateDesktopHome(root);
    const fs::path projects = root / "data" / "Mirel" / "Projects";

    // Each case's clips, and a project for each (the frames case plays two).
    struct Played {
        fs::path video;
        fs::path package;
    };
    std::vector<Played> played;
    const auto add = [&](const std::string& name, bool made) {
        if (!made) {
            std::fprintf(stderr, "making the %s clip failed\n", name.c_str());
            return false;
        }
        played.push_back(
            {root / (name + ".mp4"), projects / (std::string(kProjectID) + "_" + name + ".mirel")});
        return true;
    };
    if (clipCase == "4k") {
        if (!add("screen", mirel::bench::writeScreenVideoClip(root / "screen.mp4", seconds))) {
            return 1;
        }
    } else {
        if (clipCase == "frames" && !add("sdr", writePhoneClip(root / "sdr.mp4", seconds, false))) {
            return 1;
        }
        if (!add("hlg", writePhoneClip(root / "hlg.mp4", seconds, true))) {
            return 1;
        }
    }
    try {
        for (const Played& one : played) {
            writePlaybackProject(one.package, one.video, seconds);
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "writing the project failed: %s\n", failure.what());
        return 1;
    }

    const char* other = std::getenv("MIREL_BENCH_EXECUTABLE");
    const std::string executable =
        other != nullptr && *other != '\0' ? std::string(other) : std::string(MIREL_EXECUTABLE);
    setenv("MIREL_BENCH_PLAYBACK_SECONDS", std::to_string(seconds).c_str(), 1);
    if (clipCase == "frames") {
        return printFrameRatios(executable, root, played[0].package, played[1].package,
                                played[1].video, pairs, seconds);
    }
    return mirel::bench::printPairedPeakRatios({executable, played[0].package.string()},
                                               {"ffmpeg", "-nostdin", "-loglevel", "error", "-re",
                                                "-i", played[0].video.string(), "-f", "null", "-"},
                                               "application", pairs, clipCase == "hlg" ? 1.3 : 1.5);
}
