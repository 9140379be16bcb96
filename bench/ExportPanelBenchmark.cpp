// An export through the workspace's export model beside the same export through the job
// coordinator alone, measured side by side in one run: the model's polling (a status read 0.15 s
// after each answer, on a worker thread, its progress handed to the main thread) must not slow the
// render. The target: the export through the model takes at most 1.05 x the coordinator's own time.
//
// The project is a plain scene (colour background, no devices) in a temporary library, exported as
// a 1280 x 720 H.264 movie of MIREL_EXPORT_PANEL_BENCH_SECONDS seconds (4 by default) at 30 fps.
// Run from the release build (it needs no display); MIREL_EXPORT_PANEL_BENCH_ROUNDS sets the
// number of pairs:
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/ExportPanelBenchmark
// The model's run is timed until it shows the job succeeded: the fixed 0.3 s pause before it
// shows the completed export is part of the page's presentation, not of the export.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "BenchmarkProject.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Render/Destinations/FileRenderAuthorizedOutputRegistry.h"
#include "Mirel/Render/Destinations/MirelRenderOutputDestinationResolver.h"
#include "Mirel/Render/Jobs/FileRenderOutputJobStore.h"
#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"
#include "Mirel/Render/Jobs/RenderOutputUseCases.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Preview/MirelPreviewRenderer.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalFrameRenderer.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;

constexpr const char* kProjectID = "project_export_panel_bench";

// Pairs of exports measured (MIREL_EXPORT_PANEL_BENCH_ROUNDS, 4 by default): more pairs steady
// the ratio on a machine whose load changes.
int benchRounds() {
    if (const char* text = std::getenv("MIREL_EXPORT_PANEL_BENCH_ROUNDS")) {
        return std::clamp(std::atoi(text), 1, 100);
    }
    return 4;
}

double benchSeconds() {
    if (const char* text = std::getenv("MIREL_EXPORT_PANEL_BENCH_SECONDS")) {
        return std::max(0.2, std::atof(text));
    }
    return 4;
}

// The bundled resources of the source tree (the renderer validates the environment presets there),
// found from this file's own path; a relative one is relative to the build folder, the parent of
// the executable's folder.
fs::path resourcesRoot() {
    fs::path source(__FILE__);
    if (source.is_relative())
        source = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / source;
    return (source.parent_path().parent_path() / "Resources").lexically_normal();
}

void ensureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "ExportPanelBenchmark";
        static char* argv[] = {name, nullptr};
        static QCoreApplication* application = new QCoreApplication(argc, argv);
        (void)application;
    }
}

// The render side as the application builds it, over a library with one plain project.
struct Environment {
    Environment()
        : registry(scratch.path() / "data" / "AuthorizedRenderOutputs"),
          store(scratch.path() / "data" / "RenderJobs"),
          resolver(scratch.path() / "caches" / "RenderOutputs", &registry,
                   {scratch.path() / "data", scratch.path() / "caches"}),
          coordinator(repository(), store, resolver, offline.engine(), &registry),
          useCases(coordinator),
          previewRenderer(scratch.path() / "caches" / "Previews", frameRenderer),
          preview(repository(), previewRenderer) {
        document = bench::largeDocument(kProjectID, 1);
        document.canvas.width = 1280;
        document.canvas.height = 720;
        document.canvas.duration = benchSeconds();
        document.canvas.colorSpace = "sRGB";
        // An explicitly empty device collection: a stored document without one is read as an
        // older project and given that era's default device, which is not in the shipped catalog.
        document = scene::SceneDeviceProjection::applying({}, document);
        const fs::path package = library() / (std::string(kProjectID) + ".mirel");
        fs::create_directories(package / "Assets");
        std::ofstream(package / "project.json", std::ios::binary)
            << scene::SceneDocumentCodec().encode(document);
        document = repository().openLibraryProject({kProjectID, std::nullopt}, {}).document;
        fs::create_directories(outputs());
    }

    fs::path library() const { return scratch.path() / "library"; }
    fs::path outputs() const { return scratch.path() / "outputs"; }
    repository::FileProjectRepository& repository() {
        if (!repositoryInstance) {
            fs::create_directories(library());
            repositoryInstance = std::make_unique<repository::FileProjectRepository>(library());
        }
        return *repositoryInstance;
    }

    render::RenderSceneOutputSettings settings() const {
        render::RenderSceneOutputSettings settings;
        settings.width = 1280;
        settings.height = 720;
        settings.frameRate = 30;
        settings.quality = 0.72;
        settings.movieCodec = render::RenderMovieCodec::h264;
        settings.movieContainer = render::RenderMovieContainer::mp4;
        return settings;
    }

    bench::ScratchFolder scratch;
    std::unique_ptr<repository::FileProjectRepository> repositoryInstance;
    render::FileRenderAuthorizedOutputRegistry registry;
    render::FileRenderOutputJobStore store;
    render::MirelRenderOutputDestinationResolver resolver;
    catalog::BundledDeviceCatalogFastIndex devices{resourcesRoot() / "Devices", nullptr};
    catalog::BundledDeviceModelResolver models{devices};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{resourcesRoot()};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    render::FinalRenderResources resources{presets};
    render::FinalCanvasAssembly assembly{models};
    render::FinalCanvasBackdrop backdrop{resources};
    render::FinalResourcesVideoSourcing videos{resources};
    render::FinalFrameRenderer frameRenderer{{assembly, backdrop, videos}};
    render::OfflineRenderer offline{frameRenderer};
    render::RenderOutputJobCoordinator coordinator;
    render::RenderOutputUseCases useCases;
    render::MirelPreviewRenderer previewRenderer;
    render::RenderMirelPreviewUseCase preview;
    scene::SceneDocument document;
    int exports = 0;
};

Environment& environment() {
    static Environment* shared = new Environment();
    return *shared;
}

using Clock = std::chrono::steady_clock;

// One export through the job coordinator alone, from submission until the worker is done.
// Returns the wall time in seconds, or nullopt when the export failed.
std::optional<double> exportThroughCoordinator(Environment& env, std::string& problem) {
    const fs::path output = env.outputs() / ("direct-" + std::to_string(++env.exports) + ".mp4");
    const auto started = Clock::now();
    render::SubmitRenderOutputRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = env.document.revision;
    request.requestID = "request_render_bench_" + std::to_string(env.exports);
    request.definition = render::RenderOutputDefinitionV2::fromLegacy(
        render::RenderOutputKind::movie, std::nullopt, env.settings());
    request.destination = render::RenderOutputDestinationIntentV2::authorized(
        env.registry.registerOutput(output), false);
    const auto accepted = env.coordinator.submit(request);
    env.coordinator.waitForWorker(accepted.jobID);
    const auto status = env.coordinator.status({kProjectID, accepted.jobID});
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (status.state != render::RenderOutputJobStateV2::succeeded) {
        problem = "the export through the coordinator failed: " +
                  (status.failure ? status.failure->message : std::string("no reason given"));
        return std::nullopt;
    }
    return seconds;
}

// The same export started from the workspace's export model, timed until the model shows the
// job succeeded (its fixed pause before it presents the completed export is the page's, not the
// export's). Returns nullopt when the export failed.
std::optional<double> exportThroughPanel(Environment& env, workspace::WorkspaceRenderModel& model,
                                         std::string& problem) {
    const fs::path output = env.outputs() / ("panel-" + std::to_string(++env.exports) + ".mp4");
    const auto started = Clock::now();
    model.start({workspace::WorkspaceRenderMode::movie, std::nullopt, output, env.settings()},
                false);
    // The main thread sleeps until an event comes, as the application's event loop does (a time
    // limit would make processEvents spin, taking a core from the render beside it).
    while (model.isRendering() && model.phase() != render::RenderOutputJobPhaseV2::succeeded)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    while (model.isRendering())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!model.completedExport()) {
        problem = "the export through the panel failed: " +
                  (model.failure() ? model.failure()->message : std::string("no reason given"));
        return std::nullopt;
    }
    model.dismissExport();
    return seconds;
}

// Both exports side by side in one run: each iteration makes one of each, alternating which goes
// first so that a change of load on the machine weighs on both alike. The iteration time is the
// panel's export; the counters hold both means and their ratio (the target: at most 1.05).
void BM_ExportPanelBesideCoordinator(benchmark::State& state) {
    ensureApplication();
    Environment& env = environment();
    workspace::WorkspaceRenderModel model(
        workspace::WorkspaceRenderDependencies::make(
            env.useCases, env.preview,
            [&env](const fs::path& location) { return env.registry.registerOutput(location); }),
        {kProjectID, "Bench", [&env] { return env.document.revision; },
         [&env]() -> const scene::SceneDocument& { return env.document; }, [] { return 0.0; },
         [] { return true; }, env.library() / (std::string(kProjectID) + ".mirel")},
        nullptr, nullptr);
    // One export of each beforehand, so that neither pays for first-use set-up in the figures.
    std::string problem;
    if (!exportThroughCoordinator(env, problem) || !exportThroughPanel(env, model, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    double coordinatorTotal = 0;
    double panelTotal = 0;
    long long round = 0;
    for (auto _ : state) {
        std::optional<double> direct;
        std::optional<double> panel;
        if (round++ % 2 == 0) {
            direct = exportThroughCoordinator(env, problem);
            panel = direct ? exportThroughPanel(env, model, problem) : std::nullopt;
        } else {
            panel = exportThroughPanel(env, model, problem);
            direct = panel ? exportThroughCoordinator(env, problem) : std::nullopt;
        }
        if (!direct || !panel) {
            state.SkipWithError(problem.c_str());
            return;
        }
        coordinatorTotal += *direct;
        panelTotal += *panel;
        state.SetIterationTime(*panel);
    }
    if (round > 0) {
        state.counters["coordinator_ms"] = coordinatorTotal / round * 1000;
        state.counters["panel_ms"] = panelTotal / round * 1000;
        state.counters["ratio"] = coordinatorTotal > 0 ? panelTotal / coordinatorTotal : 0;
    }
}

BENCHMARK(BM_ExportPanelBesideCoordinator)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(benchRounds());

}  // namespace
