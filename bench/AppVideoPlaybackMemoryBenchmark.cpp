// Peak memory of the release application playing a 4K screen video on a device beside FFmpeg
// decoding the same file in real time, both as whole processes in one run. Our side is the Mirel
// executable (window, canvas, renderer, device models and workspace included) opening a project
// made from the shipped launch template whose phone shows a 3840 x 2160 H.264 video on its screen;
// MIREL_BENCH_PLAYBACK_SECONDS makes it play from the start and end after that many seconds. The
// other side is `ffmpeg -re -i <file> -f null -` for as long. Each side's peak resident set is
// printed per pair, the pairs alternating which side runs first, then the median ratio
// (ours / ffmpeg) and its spread. It needs an X display: run from the release build as
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/AppVideoPlaybackMemoryBenchmark
//     [pairs=3] [seconds=10]
// MIREL_BENCH_EXECUTABLE=<file> starts another build of the application.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    const fs::path templateFile = fs::path(MIREL_SOURCE_DIR) / "Resources" / "Templates" /
                                  "template_project_launch.mirel" / "project.json";
    scene::SceneDocumentCodec codec;
    scene::SceneDocument document = codec.decode(
        readText(templateFile), scene::SceneDocumentCodec::IdentityContext::templateProject);
    document.projectID = kProjectID;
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

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "no X display: run under xvfb-run\n");
        return 1;
    }
    mirel::bench::ScratchFolder scratch;
    const fs::path& root = scratch.path();
    mirel::bench::usePrivateDesktopHome(root);

    const fs::path video = root / "screen.mp4";
    if (!mirel::bench::writeScreenVideoClip(video, seconds)) {
        std::fprintf(stderr, "making the 4K clip failed\n");
        return 1;
    }
    const fs::path package =
        root / "data" / "Mirel" / "Projects" / (std::string(kProjectID) + ".mirel");
    try {
        writePlaybackProject(package, video, seconds);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "writing the project failed: %s\n", failure.what());
        return 1;
    }

    const char* other = std::getenv("MIREL_BENCH_EXECUTABLE");
    const std::string executable =
        other != nullptr && *other != '\0' ? std::string(other) : std::string(MIREL_EXECUTABLE);
    setenv("MIREL_BENCH_PLAYBACK_SECONDS", std::to_string(seconds).c_str(), 1);
    return mirel::bench::printPairedPeakRatios({executable, package.string()},
                                               {"ffmpeg", "-nostdin", "-loglevel", "error", "-re",
                                                "-i", video.string(), "-f", "null", "-"},
                                               "application", pairs, 1.5);
}
