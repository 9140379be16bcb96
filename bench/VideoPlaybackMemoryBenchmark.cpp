// Peak memory of playing a 4K screen video on the canvas beside FFmpeg decoding the same file in
// real time, both as whole processes in one run. Our side is this executable started again in its
// player mode (see play() below). The other side is
// `ffmpeg -re -i <file> -f null -` for as long. Each side's peak resident set (VmHWM, from the
// kernel's accounting of the child) is printed per pair, the pairs alternating which side runs
// first, then the median ratio (ours / ffmpeg) and its spread. Run from the release build:
//   build/release/bench/VideoPlaybackMemoryBenchmark [pairs=3] [seconds=10]
// MIREL_BENCH_VIDEO=<file> plays another file instead of the generated one.
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Canvas/Audio/AudioPCMFormat.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Support/ProcessMemorySettings.h"
#include "ProcessPeakMemory.h"

namespace {

namespace fs = std::filesystem;

// The player mode: plays `file` as a canvas background for `seconds` through the canvas's media
// controller (its player, and the composition of each picture into a 3840 x 2160 raster on the
// render worker), updated at 60 Hz as the canvas updates it, the newest composed picture held as
// the canvas holds the one it shows. Exits 0 when pictures arrived.
int play(const fs::path& file, double seconds, int argc, char** argv) {
    namespace canvas = mirel::canvas;
    namespace scene = mirel::scene;
    QCoreApplication application(argc, argv);
    canvas::QtWorkspaceSceneWorkScheduler schedulerOwner;
    canvas::WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    std::shared_ptr<mirel::engine::Image> shown;
    int pictures = 0;
    canvas::WorkspaceSceneBackgroundMediaController controller(
        scheduler,
        [&](std::shared_ptr<mirel::engine::Image> image, const canvas::WorkspaceSceneProjectFile&,
            const scene::SceneBackgroundMediaReference&) {
            if (image) {
                ++pictures;
                shown = std::move(image);
            }
        },
        [] {});
    scene::SceneBackgroundMediaSettings settings;
    settings.reference.assetID = "screen";
    settings.reference.kind = scene::SceneBackgroundMediaKind::video;
    settings.videoPlayback = scene::SceneBackgroundVideoPlayback{
        .loops = false, .timelineStartSeconds = 0, .sourceTimeOffsetSeconds = 0};
    const canvas::WorkspaceSceneProjectFile project{file.parent_path(), file};
    const double startHost = canvas::audioHostTimeNow();
    QTimer display;
    QObject::connect(&display, &QTimer::timeout, [&] {
        const double host = canvas::audioHostTimeNow();
        if (host - startHost >= seconds) {
            application.exit(0);
            return;
        }
        const std::shared_ptr<mirel::engine::Image> now =
            controller.update(project, settings, {0, 0, 0, 1}, {3840, 2160}, std::nullopt,
                              std::nullopt, host - startHost, true, host, true, 1);
        if (now) {
            shown = now;
        }
    });
    display.start(16);
    const int code = application.exec();
    std::fprintf(stderr, "player: %d pictures composed\n", pictures);
    return code == 0 && pictures > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--play") {
        mirel::support::applyProcessMemorySettings();
        return play(argv[2], std::atof(argv[3]), argc, argv);
    }
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    fs::path folder;
    fs::path file;
    if (const char* given = std::getenv("MIREL_BENCH_VIDEO")) {
        file = given;
    } else {
        std::string pattern = (fs::temp_directory_path() / "mirel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        file = folder / "screen.mp4";
        if (!mirel::bench::writeScreenVideoClip(file, seconds)) {
            std::fprintf(stderr, "making the 4K clip failed\n");
            return 1;
        }
    }
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const int result = mirel::bench::printPairedPeakRatios(
        {self, "--play", file.string(), std::to_string(seconds)},
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", file.string(), "-f", "null", "-"},
        "player", pairs, 1.5);
    if (!folder.empty()) {
        fs::remove_all(folder);
    }
    return result;
}
