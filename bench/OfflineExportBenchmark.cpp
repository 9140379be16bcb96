// The whole offline export of a reference project beside its two halves, in one run:
//   - Render: every frame rendered by the real render session and discarded;
//   - Encode: the same frames (a stretch of them kept in memory, played back and forth) through
//     the export's own encoder;
//   - Export: the full export through the render output engine, which overlaps the two.
// The export should take at most 1.2 x the larger half. The reference project is made here in a
// temporary folder: four shipped devices showing shipped wallpapers on their screens, lit by a
// shipped environment preset, one camera clip, a label and a shipped music track.
// Three outputs: a 1920 x 1080 H.264 movie, a 3840 x 2160 ProRes 4444 movie and a 3840 x 2160
// PNG image sequence. MIREL_EXPORT_BENCH_SECONDS shortens the 1080p clip (10 s by default) and
// MIREL_EXPORT_BENCH_UHD_SECONDS the 2160p ones (2 s by default). Run from the release build:
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/OfflineExportBenchmark
//
// exportPeakMemory/h264_1080p compares the peak memory of the 1080p export, run as a process of its
// own, with ffmpeg's and libx264's at the same settings (see exportPeakMemory below).
//
// screenVideoExport/two_screens exports a 1080p30 H.264 clip of two of the devices (the phone and
// the tablet) showing a 4K moving screen video on each screen, beside the same export showing
// pictures, each as a process of its own (this executable running exportScreens/two_videos or
// exportScreens/two_pictures alone), the two taking turns at going first. Counters: the median
// time_ratio and peak_ratio (videos / pictures), to stay within 2 and 1.3. The clip lasts
// MIREL_SCREEN_VIDEO_BENCH_SECONDS (6 s by default). screenVideoExport/eight_screens does the same
// with eight devices (exportScreens/eight_videos beside exportScreens/eight_pictures), one pair,
// as each export takes minutes. Every screen shows a recording of its own (distinct bytes and
// content, as a person's screens do); screenVideoExport/two_screens_one_recording shows copies of
// one recording on both screens, where the export shares one decoder between them. The *_hlg
// cases do the same with a phone's 1080p 10-bit HEVC HLG recording (moving) on every screen in
// place of the 4K H.264 clip. The videos' time includes the export's pass that first decodes each
// recording much larger than its screen draws it into a scaled copy, which the render reads.
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/OfflineExportBenchmark
//     --benchmark_filter=screenVideoExport
//
// frameFidelity/h264_1080p checks that a change to the renderer keeps its pictures: it renders
// every frame of the 1080p clip as the export does (the 8-bit sRGB frames handed to the encoder)
// and, with MIREL_EXPORT_BENCH_FRAMES_OUT=<folder>, writes each as raw RGBA there; with
// MIREL_EXPORT_BENCH_SCREEN_VIDEOS=<n> the first n devices (of at least four) show a 4K screen
// video each, a recording of its own (with MIREL_SCREEN_VIDEO_BENCH_CLIPS=<folder>, copies of the
// screen-<i>.mp4 there, so that two builds compare the same recordings); with
// MIREL_EXPORT_BENCH_FRAMES_REFERENCE=<folder> it compares each with the frame of that name
// written by another build and reports the lowest and the mean PSNR over the colour channels
// (min_psnr_db, mean_psnr_db; identical frames count as 99 dB) and the largest difference of a
// colour channel (largest_difference). Without either it is skipped.
//   MIREL_EXPORT_BENCH_SECONDS=6 MIREL_EXPORT_BENCH_FRAMES_OUT=/var/tmp/before
//     before/OfflineExportBenchmark --benchmark_filter=frameFidelity
//   MIREL_EXPORT_BENCH_SECONDS=6 MIREL_EXPORT_BENCH_FRAMES_REFERENCE=/var/tmp/before
//     build/release/bench/OfflineExportBenchmark --benchmark_filter=frameFidelity
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Offline/AnimationFramePlan.h"
#include "Mirel/Render/Offline/AnimationFrameSource.h"
#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/FinalRenderSessionRendering.h"
#include "Mirel/Render/Offline/MovieFrameEncoding.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RasterFrameEncoding.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Raster/RasterFrameFormat.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"
#include "ProcessPeakMemory.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;

const fs::path kResources = fs::path(MIREL_SOURCE_DIR) / "Resources";

// The screen video a screenVideoExport run wrote for recording `recording` in folder `clips`.
fs::path screenClipIn(const fs::path& clips, int recording) {
    return clips / ("screen-" + std::to_string(recording) + ".mp4");
}

double secondsFromEnvironment(const char* name, double fallback) {
    const char* configured = std::getenv(name);
    const double value = configured != nullptr ? std::atof(configured) : 0;
    return value > 0 ? value : fallback;
}

std::string digestOf(const fs::path& file) {
    return "sha256:" + support::sha256HexOfFile(file);
}

// The reference project: a package folder with its screen pictures and music, and its document.
struct ReferenceProject {
    fs::path folder;
    fs::path package;
    scene::SceneDocument document;

    // Which devices and what their screens show: the first four of eight devices with pictures,
    // or the first `deviceCount`, the first `screenVideos` of them showing a 4K screen video, each
    // a recording of its own as a person's screens are, or with `oneRecording` copies of one.
    struct Contents {
        std::size_t deviceCount = 4;
        std::size_t screenVideos = 0;
        bool oneRecording = false;
    };

    explicit ReferenceProject(double seconds) : ReferenceProject(seconds, Contents{}) {}

    ReferenceProject(double seconds, Contents contents) : contents_(contents) {
        const char* configured = std::getenv("MIREL_BENCH_DIR");
        folder = fs::path(configured != nullptr ? configured : fs::temp_directory_path()) /
                 ("mirel-export-bench-" + support::makeUUIDString());
        package = folder / "Reference.mirel";
        fs::create_directories(package / "Assets" / "Backgrounds");
        fs::create_directories(package / "Assets" / "Audio");
        fs::create_directories(folder / "Exports");
        document.projectID = "project_export_bench";
        document.revision = 5;
        document.canvas.width = 1920;
        document.canvas.height = 1080;
        document.canvas.duration = seconds;
        document.canvas.colorSpace = "sRGB";
        addDevices(seconds);
        addEnvironment();
        addCameraClip(seconds);
        addLabels();
        addMusic();
    }
    ~ReferenceProject() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    ReferenceProject(const ReferenceProject&) = delete;
    ReferenceProject& operator=(const ReferenceProject&) = delete;

    Contents contents_;

    void addDevices(double seconds) {
        struct Placement {
            const char* deviceID;
            const char* wallpaper;
            double x;
        };
        // The labels stand beside the first device.
        const Placement allPlacements[] = {
            {"mirel.phone.standard", "energy/energy-03.jpg", 0.12},
            {"mirel.tablet.eleven", "energy/energy-02.jpg", -0.12},
            {"mirel.laptop.fourteen", "energy/energy-01.jpg", -0.45},
            {"mirel.phone.max", "energy/energy-01.jpg", 0.3},
            {"mirel.tablet.thirteen", "energy/energy-02.jpg", 0.5},
            {"mirel.phone.compact", "energy/energy-03.jpg", -0.7},
            {"mirel.watch.fortyfive", "energy/energy-01.jpg", 0.7},
            {"mirel.phone.standard", "energy/energy-02.jpg", -0.28},
        };
        const std::vector<Placement> placements(
            std::begin(allPlacements),
            std::begin(allPlacements) + std::min(contents_.deviceCount, std::size(allPlacements)));
        std::vector<scene::SceneDeviceInstance> devices;
        for (std::size_t index = 0; index < placements.size(); ++index) {
            scene::SceneDeviceInstance device = scene::SceneDeviceInstance::workspaceDefault();
            device.id = "device_" + std::to_string(index);
            device.deviceID = placements[index].deviceID;
            device.transform.position.x = placements[index].x;
            devices.push_back(device);
        }
        document = scene::SceneDeviceProjection::applying(devices, document);
        for (std::size_t index = 0; index < placements.size(); ++index) {
            const std::string assetID = "asset_screen_" + std::to_string(index);
            if (index < contents_.screenVideos) {
                addScreenVideo(devices[index], assetID, seconds,
                               contents_.oneRecording ? 0 : static_cast<int>(index));
            } else {
                addScreenImage(devices[index], assetID,
                               kResources / "Wallpapers" / "Images" / placements[index].wallpaper);
            }
        }
    }

    // `recording` picks which of the distinct recordings the screen shows.
    void addScreenVideo(const scene::SceneDeviceInstance& device, const std::string& assetID,
                        double seconds, int recording) {
        const std::string relativePath = "Assets/Backgrounds/" + assetID + ".mp4";
        // Clips written beforehand (by screenVideoExport, one per screen) keep ffmpeg's memory out
        // of this process's peak.
        if (const char* clips = std::getenv("MIREL_SCREEN_VIDEO_BENCH_CLIPS")) {
            fs::copy_file(screenClipIn(clips, recording), package / relativePath);
        } else if (!mirel::bench::writeScreenVideoClip(
                       package / relativePath, static_cast<int>(std::ceil(seconds)), recording)) {
            throw std::runtime_error("ffmpeg could not write the screen video");
        }
        addScreenMedia(device, assetID, relativePath, scene::SceneBackgroundMediaKind::video,
                       "public.mpeg-4");
    }

    void addScreenImage(const scene::SceneDeviceInstance& device, const std::string& assetID,
                        const fs::path& picture) {
        const std::string relativePath = "Assets/Backgrounds/" + assetID + ".jpg";
        fs::copy_file(picture, package / relativePath);
        addScreenMedia(device, assetID, relativePath, scene::SceneBackgroundMediaKind::image,
                       "public.jpeg");
    }

    void addScreenMedia(const scene::SceneDeviceInstance& device, const std::string& assetID,
                        const std::string& relativePath, scene::SceneBackgroundMediaKind kind,
                        const std::string& contentType) {
        const fs::path file = package / relativePath;
        scene::SceneBackgroundMediaSettings media;
        media.reference = {assetID, kind, scene::SceneBackgroundMediaOrigin::importedFile};
        if (kind == scene::SceneBackgroundMediaKind::video) {
            media.videoPlayback = scene::SceneBackgroundVideoPlayback{};
        }
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = media;
        std::vector<scene::SceneDeviceInstance> devices =
            scene::SceneDeviceProjection::devices(document);
        for (auto& candidate : devices) {
            if (candidate.id == device.id) {
                candidate.screenPresentations["primary"] = presentation;
                candidate.screenContent["primary"] = assetID;
            }
        }
        document = scene::SceneDeviceProjection::applying(devices, document);

        scene::SceneBackgroundAssetRecord record;
        record.id = assetID;
        record.kind = kind;
        record.relativePath = relativePath;
        record.contentTypeIdentifier = contentType;
        record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
        record.sha256 = digestOf(file);
        record.operationID = "import-" + assetID;
        record.destination = scene::SceneProjectMediaDestination::screen;
        record.screenTarget =
            scene::SceneDeviceScreenTarget{device.id, device.deviceID, "primary", presentation};
        record.importedSettings = media;
        record.previousRevision = 1;
        record.revision = 2;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        document = scene::SceneBackgroundAssetProjection::replacing(record, document);
    }

    void addEnvironment() {
        scene::SceneEnvironmentSettings environment =
            scene::SceneEnvironmentSettings::workspaceDefault();
        environment.mode = scene::SceneEnvironmentMode::environmentPreset;
        environment.presetID = "mirel.environment.studio-small-03-4k";
        document = scene::SceneEnvironmentProjection::applying(environment, document);
    }

    // The camera orbits a quarter turn and moves closer over the whole clip.
    void addCameraClip(double seconds) {
        const scene::SceneCameraSettings camera = scene::SceneCameraProjection::settings(document);
        scene::SceneCameraAnimationClip clip;
        clip.id = "clip_camera_orbit";
        clip.targetCameraID = camera.id;
        clip.name = "Orbit";
        clip.startTime = 0;
        clip.endTime = seconds;
        clip.startState = camera;
        clip.endState = camera;
        clip.endState.rig.orbitRotationDegrees.y += 40;
        clip.endState.rig.orbitRotationDegrees.x -= 10;
        clip.endState.rig.cameraLocalPosition.z *= 0.8;
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);
    }

    void addLabels() {
        auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
        labels.slots.at(0).text = "Every screen, one story";
        document = scene::SceneDirectionalLabelProjection::applying(labels, document);
    }

    void addMusic() {
        scene::SceneAudioAssetRecord record;
        record.id = "asset_audio_music";
        record.displayName = "Calm morning light";
        record.relativePath = "Assets/Audio/asset_audio_music.mp3";
        record.contentTypeIdentifier = "public.mp3";
        const fs::path file = package / record.relativePath;
        fs::copy_file(kResources / "BackgroundAudio" / "Tracks" / "calm" / "calm-morning-light.mp3",
                      file);
        record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
        record.durationSeconds = document.canvas.duration;
        record.sha256 = digestOf(file);
        record.operationID = "import-music";
        record.previousRevision = 1;
        record.revision = 2;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        document = scene::SceneAudioAssetProjection::replacing(record, document);
        scene::SceneAudioTrack track;
        track.assetID = record.id;
        track.loop = true;
        document = scene::SceneAudioProjection::applying(track, document);
    }
};

// The real offline renderer on the shipped catalog, as the application builds it.
struct Renderer {
    catalog::BundledDeviceCatalogFastIndex devices{kResources / "Devices", nullptr};
    catalog::BundledDeviceModelResolver models{devices};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{kResources};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    render::FinalRenderResources resources{presets};
    render::FinalCanvasAssembly assembly{models};
    render::FinalCanvasBackdrop backdrop{resources};
    render::FinalResourcesVideoSourcing videos{resources};
    render::FinalFrameRenderer frameRenderer{{assembly, backdrop, videos}};
    render::OfflineRenderer offline{frameRenderer};
};

Renderer& renderer() {
    static Renderer shared;
    return shared;
}

enum class Output { h264, prores4444, pngSequence };

struct Case {
    Output output;
    int width;
    int height;
    double seconds;
};

Case caseFor(Output output) {
    if (output == Output::h264) {
        return {output, 1920, 1080, secondsFromEnvironment("MIREL_EXPORT_BENCH_SECONDS", 10)};
    }
    return {output, 3840, 2160, secondsFromEnvironment("MIREL_EXPORT_BENCH_UHD_SECONDS", 2)};
}

render::RenderSceneOutputSettings settingsFor(const Case& test) {
    render::RenderSceneOutputSettings settings;
    settings.width = test.width;
    settings.height = test.height;
    settings.frameRate = 30;
    settings.quality = 0.8;
    if (test.output == Output::prores4444) {
        settings.movieCodec = render::RenderMovieCodec::proRes4444;
        settings.movieContainer = render::RenderMovieContainer::mov;
    }
    return settings;
}

render::RenderOutputDefinitionV2 outputFor(const Case& test) {
    const render::RenderFrameSettingsV2 frames{{test.width, test.height}, 30, 0.8, true, false};
    switch (test.output) {
        case Output::h264:
            return {render::RenderMovieDefinitionV2{frames, render::RenderMovieCodec::h264,
                                                    render::RenderMovieContainer::mp4}};
        case Output::prores4444:
            return {render::RenderMovieDefinitionV2{frames, render::RenderMovieCodec::proRes4444,
                                                    render::RenderMovieContainer::mov}};
        case Output::pngSequence:
            return {render::RenderImageSequenceDefinitionV2{
                frames, render::RenderImageSequenceFormat::png}};
    }
    return {};
}

std::string extensionFor(Output output) {
    switch (output) {
        case Output::h264:
            return ".mp4";
        case Output::prores4444:
            return ".mov";
        case Output::pngSequence:
            return "";
    }
    return "";
}

// Renders frames [first, first + count) of the export (every frame when `count` is negative);
// keeps them when `kept` is given.
std::int64_t renderFrames(const ReferenceProject& project, const Case& test, std::int64_t first,
                          std::int64_t count, std::vector<render::FrameSamples>* kept) {
    const auto settings = settingsFor(test);
    const auto plan = render::AnimationFramePlan::make(project.document, settings);
    auto session =
        renderer().frameRenderer.makeSession(project.document, project.package, plan.size, {});
    render::AnimationFrameSource source(plan, *session, settings.antialiasing, settings.jittering);
    const std::int64_t end = count < 0 ? plan.frameCount : std::min(plan.frameCount, first + count);
    for (std::int64_t index = first; index < end; ++index) {
        render::FrameSamples samples = source.samples(index, {});
        benchmark::DoNotOptimize(samples.data());
        if (kept != nullptr) {
            kept->push_back(std::move(samples));
        }
    }
    return plan.frameCount;
}

// One frame first, so the shared caches (device models, environment images) are warm whichever
// benchmark runs first.
void warmUp(const ReferenceProject& project, const Case& test) {
    renderFrames(project, test, 0, 1, nullptr);
}

void reportFrames(benchmark::State& state, std::int64_t frames) {
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void renderAlone(benchmark::State& state, Output output) {
    const Case test = caseFor(output);
    const ReferenceProject project(test.seconds);
    warmUp(project, test);
    std::int64_t frames = 0;
    for (auto _ : state) {
        frames = renderFrames(project, test, 0, -1, nullptr);
    }
    reportFrames(state, frames);
}

// The frame at position `index` of a back-and-forth walk through `kept`, so the encoder sees
// continuous motion without a cut where the kept stretch ends.
const render::FrameSamples& pingPong(const std::vector<render::FrameSamples>& kept,
                                     std::int64_t index) {
    const auto size = static_cast<std::int64_t>(kept.size());
    if (size == 1) {
        return kept.front();
    }
    const std::int64_t period = 2 * (size - 1);
    const std::int64_t phase = index % period;
    return kept[static_cast<std::size_t>(phase < size ? phase : period - phase)];
}

void encodeAlone(benchmark::State& state, Output output) {
    const Case test = caseFor(output);
    const ReferenceProject project(test.seconds);
    const auto settings = settingsFor(test);
    const auto plan = render::AnimationFramePlan::make(project.document, settings);
    // Two seconds from the middle at 1080p, half a second at 2160p: 0.5 GB either way.
    const std::int64_t keep = output == Output::h264 ? 60 : 15;
    std::vector<render::FrameSamples> kept;
    renderFrames(project, test, std::max<std::int64_t>(0, plan.frameCount / 2 - keep / 2), keep,
                 &kept);
    render::FinalOutputPipeline& pipeline = renderer().offline.pipeline();
    const auto colorSpace = render::FinalOutputColorSpace::sRGB;
    int run = 0;
    for (auto _ : state) {
        const fs::path destination = project.folder / "Exports" /
                                     ("encoded-" + std::to_string(run++) + extensionFor(output));
        if (output == Output::pngSequence) {
            fs::create_directories(destination);
            const auto encoder = pipeline.collaborators().rasterEncoders.makeEncoder(colorSpace);
            for (std::int64_t index = 0; index < plan.frameCount; ++index) {
                encoder->write(pingPong(kept, index), render::RasterFrameFormat::png,
                               settings.quality,
                               destination / ("frame-" + std::to_string(index) + ".png"), {});
            }
        } else {
            const auto encoder = pipeline.collaborators().movieEncoders.makeEncoder(
                destination, plan.size, plan.frameRate, colorSpace, settings, false);
            for (std::int64_t index = 0; index < plan.frameCount; ++index) {
                encoder->append(pingPong(kept, index), index, plan.frameRate, {});
            }
            encoder->finish({});
        }
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
    reportFrames(state, plan.frameCount);
}

void exportWhole(benchmark::State& state, Output output) {
    const Case test = caseFor(output);
    const ReferenceProject project(test.seconds);
    const auto plan = render::AnimationFramePlan::make(project.document, settingsFor(test));
    warmUp(project, test);
    int run = 0;
    for (auto _ : state) {
        const fs::path destination =
            project.folder / "Exports" / ("export-" + std::to_string(run++) + extensionFor(output));
        renderer().offline.engine().render(
            render::RenderOutputExecutionRequest{"job_export_bench",
                                                 project.document,
                                                 project.package,
                                                 project.package,
                                                 outputFor(test),
                                                 {render::RenderFileURL::fromPath(destination),
                                                  false, render::RenderOutputRecoveryPolicy::none}},
            {}, {});
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
    reportFrames(state, plan.frameCount);
}

// Peak memory of the whole 1080p H.264 export as a process of its own (this executable running
// exportWhole alone) beside ffmpeg encoding as many frames of its moving test picture with libx264
// at the export's settings (High profile, the export's average bit rate, 4:2:0, every core), as
// whole processes; each iteration is one pair, the two sides taking turns at going first.
// Counters: each side's largest peak in MiB and the median, smallest and largest ratio.
void exportPeakMemory(benchmark::State& state, Output output) {
    const Case test = caseFor(output);
    const auto settings = settingsFor(test);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path scratch =
        fs::temp_directory_path() / ("mirel-x264-" + support::makeUUIDString() + ".mp4");
    const std::vector<std::string> ours = {self, "--benchmark_filter=^exportWhole/h264_1080p/"};
    const std::vector<std::string> reference = {
        "ffmpeg",
        "-nostdin",
        "-loglevel",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(test.width) + "x" + std::to_string(test.height) +
            ":rate=30:duration=" + std::to_string(test.seconds),
        "-c:v",
        "libx264",
        "-profile:v",
        "high",
        "-b:v",
        std::to_string(render::RenderMovieCompressionModel::averageBitRate(settings)),
        "-pix_fmt",
        "yuv420p",
        scratch.string()};
    std::vector<double> ratios;
    double oursPeak = 0;
    double referencePeak = 0;
    for (auto _ : state) {
        const bool oursFirst = ratios.size() % 2 == 0;
        const double first = mirel::bench::peakResidentMiBOfProcess(
            oursFirst ? ours : reference, mirel::bench::ChildOutput::discarded);
        const double second = mirel::bench::peakResidentMiBOfProcess(
            oursFirst ? reference : ours, mirel::bench::ChildOutput::discarded);
        const double mine = oursFirst ? first : second;
        const double theirs = oursFirst ? second : first;
        if (mine < 0 || theirs < 0) {
            state.SkipWithError("a side failed");
            return;
        }
        oursPeak = std::max(oursPeak, mine);
        referencePeak = std::max(referencePeak, theirs);
        ratios.push_back(mine / theirs);
    }
    std::error_code ignored;
    fs::remove(scratch, ignored);
    std::sort(ratios.begin(), ratios.end());
    state.counters["export_peak_mib"] = oursPeak;
    state.counters["ffmpeg_peak_mib"] = referencePeak;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}

double screenVideoSeconds() {
    return secondsFromEnvironment("MIREL_SCREEN_VIDEO_BENCH_SECONDS", 6);
}

// The 1080p H.264 export of the first `deviceCount` devices, with pictures or with a screen video
// on every screen (4K H.264 clips, or the ones screenVideoExport hands over), each screen's its
// own recording or, with `oneRecording`, copies of one.
void exportScreens(benchmark::State& state, std::size_t deviceCount, bool videos,
                   bool oneRecording) {
    const Case test{Output::h264, 1920, 1080, screenVideoSeconds()};
    const ReferenceProject project(test.seconds,
                                   {deviceCount, videos ? deviceCount : 0, oneRecording});
    const auto plan = render::AnimationFramePlan::make(project.document, settingsFor(test));
    int run = 0;
    double exportSeconds = 0;
    for (auto _ : state) {
        const fs::path destination =
            project.folder / "Exports" / ("screens-" + std::to_string(run++) + ".mp4");
        const auto start = std::chrono::steady_clock::now();
        renderer().offline.engine().render(
            render::RenderOutputExecutionRequest{"job_screen_video_bench",
                                                 project.document,
                                                 project.package,
                                                 project.package,
                                                 outputFor(test),
                                                 {render::RenderFileURL::fromPath(destination),
                                                  false, render::RenderOutputRecoveryPolicy::none}},
            {}, {});
        exportSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        fs::remove_all(destination);
        state.ResumeTiming();
    }
    reportFrames(state, plan.frameCount);
    // Tells the parent process (screenVideoExport) how long the export took.
    if (const char* done = std::getenv("MIREL_SCREEN_VIDEO_BENCH_DONE")) {
        std::ofstream(done) << exportSeconds << "\n";
    }
}

// Both exports as processes of their own, taking turns at going first; each iteration is one
// pair. Times are the exports' own (without making the project and its videos); peaks are the
// whole processes'.
// Writes a phone's HDR recording of `seconds`: FFmpeg's test picture moving, turning and zooming,
// taken to BT.2020 HLG, as 1080p30 10-bit HEVC tagged as phones tag it (as the canvas decode
// benchmark's). False when FFmpeg failed.
bool writeHLGScreenVideoClip(const fs::path& file, int seconds, int variant) {
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    for (std::string& argument : mirel::bench::phoneHLGClipArguments(seconds, file, variant))
        command.push_back(std::move(argument));
    return mirel::bench::peakResidentMiBOfProcess(command, mirel::bench::ChildOutput::discarded) >=
           0;
}

// `screens` names the pair of exportScreens cases: "two" or "eight"; `clip` is the kind of screen
// video. Every screen gets a recording of its own (distinct bytes and content), or with
// `oneRecording` a copy of one recording, where the export may share a decoder between screens.
enum class ScreenVideoClip { h264UHD, hevcHLG };
void screenVideoExport(benchmark::State& state, const std::string& screens, ScreenVideoClip kind,
                       bool oneRecording) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::vector<std::string> videos = {self, "--benchmark_filter=^exportScreens/" + screens +
                                                       "_videos" +
                                                       (oneRecording ? "_one_recording/" : "/")};
    const std::vector<std::string> pictures = {
        self, "--benchmark_filter=^exportScreens/" + screens + "_pictures/"};
    // Each side must leave this file behind: a filter that matches nothing also exits with 0.
    const fs::path done =
        fs::temp_directory_path() / ("mirel-screen-video-bench-" + support::makeUUIDString());
    const fs::path clips = fs::path(done).concat("-clips");
    const int clipSeconds = static_cast<int>(std::ceil(screenVideoSeconds()));
    const int screenCount = screens == "eight" ? 8 : 2;
    std::error_code ignoredRemoval;
    fs::create_directories(clips);
    for (int recording = 0; recording < (oneRecording ? 1 : screenCount); ++recording) {
        const fs::path clip = screenClipIn(clips, recording);
        if (!(kind == ScreenVideoClip::hevcHLG
                  ? writeHLGScreenVideoClip(clip, clipSeconds, recording)
                  : mirel::bench::writeScreenVideoClip(clip, clipSeconds, recording))) {
            fs::remove_all(clips, ignoredRemoval);
            state.SkipWithError("ffmpeg could not write the screen video");
            return;
        }
    }
    setenv("MIREL_SCREEN_VIDEO_BENCH_DONE", done.c_str(), 1);
    setenv("MIREL_SCREEN_VIDEO_BENCH_CLIPS", clips.c_str(), 1);
    std::vector<double> timeRatios;
    std::vector<double> peakRatios;
    const auto timed = [&done](const std::vector<std::string>& arguments, double& seconds) {
        std::error_code ignored;
        fs::remove(done, ignored);
        const double peak =
            mirel::bench::peakResidentMiBOfProcess(arguments, mirel::bench::ChildOutput::discarded);
        std::ifstream(done) >> seconds;
        return seconds > 0 ? peak : -1;
    };
    for (auto _ : state) {
        const bool videosFirst = timeRatios.size() % 2 == 0;
        double videoSeconds = 0;
        double pictureSeconds = 0;
        double videoPeak = 0;
        double picturePeak = 0;
        if (videosFirst) {
            videoPeak = timed(videos, videoSeconds);
            picturePeak = timed(pictures, pictureSeconds);
        } else {
            picturePeak = timed(pictures, pictureSeconds);
            videoPeak = timed(videos, videoSeconds);
        }
        if (videoPeak < 0 || picturePeak < 0) {
            fs::remove(done, ignoredRemoval);
            fs::remove_all(clips, ignoredRemoval);
            state.SkipWithError("a side failed");
            return;
        }
        timeRatios.push_back(videoSeconds / pictureSeconds);
        peakRatios.push_back(videoPeak / picturePeak);
        state.counters["videos_s"] = videoSeconds;
        state.counters["pictures_s"] = pictureSeconds;
        state.counters["videos_peak_mib"] = videoPeak;
        state.counters["pictures_peak_mib"] = picturePeak;
    }
    std::error_code ignored;
    fs::remove(done, ignored);
    fs::remove_all(clips, ignored);
    unsetenv("MIREL_SCREEN_VIDEO_BENCH_DONE");
    unsetenv("MIREL_SCREEN_VIDEO_BENCH_CLIPS");
    std::sort(timeRatios.begin(), timeRatios.end());
    std::sort(peakRatios.begin(), peakRatios.end());
    state.counters["time_ratio"] = timeRatios[timeRatios.size() / 2];
    state.counters["peak_ratio"] = peakRatios[peakRatios.size() / 2];
}

// PSNR of the colour channels of two 8-bit RGBA frames of one size; identical frames give 99 dB.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double d = double(a[i + c]) - double(b[i + c]);
            squares += d * d;
        }
    }
    const double mean = squares / double(a.size() / 4 * 3);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

// How many devices frameFidelity shows with a screen video (MIREL_EXPORT_BENCH_SCREEN_VIDEOS, at
// most 8; none by default), each its own recording.
std::size_t screenVideosForFidelity() {
    const char* configured = std::getenv("MIREL_EXPORT_BENCH_SCREEN_VIDEOS");
    const int count = configured != nullptr ? std::atoi(configured) : 0;
    return static_cast<std::size_t>(std::clamp(count, 0, 8));
}

// The largest difference of a colour channel between two 8-bit RGBA frames of one size.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            largest = std::max(largest, std::abs(int(a[i + c]) - int(b[i + c])));
        }
    }
    return largest;
}

void frameFidelity(benchmark::State& state, Output output) {
    const char* out = std::getenv("MIREL_EXPORT_BENCH_FRAMES_OUT");
    const char* reference = std::getenv("MIREL_EXPORT_BENCH_FRAMES_REFERENCE");
    if (out == nullptr && reference == nullptr) {
        state.SkipWithError("set MIREL_EXPORT_BENCH_FRAMES_OUT or _REFERENCE to compare frames");
        return;
    }
    const Case test = caseFor(output);
    const std::size_t screenVideos = screenVideosForFidelity();
    const ReferenceProject project(test.seconds,
                                   {std::max<std::size_t>(4, screenVideos), screenVideos, false});
    const auto settings = settingsFor(test);
    const auto plan = render::AnimationFramePlan::make(project.document, settings);
    double lowest = 99;
    double sum = 0;
    int largest = 0;
    std::int64_t compared = 0;
    for (auto _ : state) {
        auto session =
            renderer().frameRenderer.makeSession(project.document, project.package, plan.size, {});
        render::AnimationFrameSource source(plan, *session, settings.antialiasing,
                                            settings.jittering);
        for (std::int64_t index = 0; index < plan.frameCount; ++index) {
            const render::FrameSamples samples = source.samples(index, {});
            for (std::size_t sample = 0; sample < samples.size(); ++sample) {
                const auto& bytes = samples[sample].bytes;
                const std::string name =
                    "frame-" + std::to_string(index) + "-" + std::to_string(sample) + ".rgba";
                if (out != nullptr) {
                    fs::create_directories(out);
                    std::ofstream(fs::path(out) / name, std::ios::binary)
                        .write(reinterpret_cast<const char*>(bytes.data()),
                               static_cast<std::streamsize>(bytes.size()));
                }
                if (reference != nullptr) {
                    std::ifstream file(fs::path(reference) / name, std::ios::binary);
                    const std::vector<std::uint8_t> before{std::istreambuf_iterator<char>(file),
                                                           std::istreambuf_iterator<char>()};
                    if (before.size() != bytes.size()) {
                        state.SkipWithError(("no reference frame of this size: " + name).c_str());
                        return;
                    }
                    const double value = psnr(before, bytes);
                    largest = std::max(largest, largestDifference(before, bytes));
                    lowest = std::min(lowest, value);
                    sum += value;
                    ++compared;
                }
            }
        }
    }
    reportFrames(state, plan.frameCount);
    if (compared > 0) {
        state.counters["min_psnr_db"] = lowest;
        state.counters["mean_psnr_db"] = sum / double(compared);
        state.counters["largest_difference"] = largest;
    }
}

void configure(benchmark::internal::Benchmark* benchmark) {
    benchmark->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

}  // namespace

BENCHMARK_CAPTURE(renderAlone, h264_1080p, Output::h264)->Apply(configure);
BENCHMARK_CAPTURE(encodeAlone, h264_1080p, Output::h264)->Apply(configure);
BENCHMARK_CAPTURE(exportWhole, h264_1080p, Output::h264)->Apply(configure);
BENCHMARK_CAPTURE(frameFidelity, h264_1080p, Output::h264)->Apply(configure);
BENCHMARK_CAPTURE(exportPeakMemory, h264_1080p, Output::h264)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(exportScreens, two_pictures, 2, false, false)->Apply(configure);
BENCHMARK_CAPTURE(exportScreens, two_videos, 2, true, false)->Apply(configure);
BENCHMARK_CAPTURE(exportScreens, two_videos_one_recording, 2, true, true)->Apply(configure);
BENCHMARK_CAPTURE(exportScreens, eight_pictures, 8, false, false)->Apply(configure);
BENCHMARK_CAPTURE(exportScreens, eight_videos, 8, true, false)->Apply(configure);
BENCHMARK_CAPTURE(screenVideoExport, two_screens, std::string("two"), ScreenVideoClip::h264UHD,
                  false)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(screenVideoExport, two_screens_one_recording, std::string("two"),
                  ScreenVideoClip::h264UHD, true)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(screenVideoExport, eight_screens, std::string("eight"), ScreenVideoClip::h264UHD,
                  false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(screenVideoExport, two_screens_hlg, std::string("two"), ScreenVideoClip::hevcHLG,
                  false)
    ->Iterations(3)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(screenVideoExport, eight_screens_hlg, std::string("eight"),
                  ScreenVideoClip::hevcHLG, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(renderAlone, prores4444_2160p, Output::prores4444)->Apply(configure);
BENCHMARK_CAPTURE(encodeAlone, prores4444_2160p, Output::prores4444)->Apply(configure);
BENCHMARK_CAPTURE(exportWhole, prores4444_2160p, Output::prores4444)->Apply(configure);
BENCHMARK_CAPTURE(renderAlone, png_sequence_2160p, Output::pngSequence)->Apply(configure);
BENCHMARK_CAPTURE(encodeAlone, png_sequence_2160p, Output::pngSequence)->Apply(configure);
BENCHMARK_CAPTURE(exportWhole, png_sequence_2160p, Output::pngSequence)->Apply(configure);
