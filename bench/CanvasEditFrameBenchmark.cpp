// A committed edit reaching the live canvas, beside one canvas frame of the same scene, in one
// run: the workspace template's project (two devices and a label) open in a workspace session,
// its canvas at 1280 x 720. Each edit is committed through the workspace's commit turn as the
// editors commit it (a background colour, a device move); the clock runs from the store
// publishing the committed document to the end of the first canvas frame drawn after it (the
// frame that shows the edit), waited for on the graphics side. The target is at most 1.5 canvas
// frames: applying the edit may cost at most half a frame. It needs an X display; run from the
// release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/CanvasEditFrameBenchmark
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;
using Clock = std::chrono::steady_clock;

constexpr int kCardWidth = 1280;
constexpr int kCardHeight = 720;

QApplication& editFrameApplication() {
    static int argc = 1;
    static char name[] = "CanvasEditFrameBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* shared = new QApplication(argc, argv);
    return *shared;
}

bool spinEditFrameUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

scene::SceneDocument templateDocument() {
    const fs::path file = *catalog::BundledCatalogLocation::resourcesRoot() / "Templates" /
                          "template_project_workspace.mirel" / "project.json";
    std::ifstream stream(file, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return scene::SceneDocumentCodec().decode(bytes.str());
}

// The template's project open in a workspace with its live canvas shown.
struct EditedWorkspace {
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    workspace::WorkspaceSessionServices services{repository, repository, repository, repository,
                                                 repository, refresh,    repository};
    std::unique_ptr<workspace::WorkspaceSession> session;
    std::unique_ptr<canvas::WorkspaceCanvasSession> canvas;
    std::unique_ptr<canvas::WorkspaceCanvasArea> area;
    std::optional<Clock::time_point> published;
    std::string projectID;

    EditedWorkspace() {
        const scene::SceneDocument document = templateDocument();
        projectID = document.projectID;
        library.addPackage(document);
        scene::OpenLibraryProjectUseCase open(repository);
        session = std::make_unique<workspace::WorkspaceSession>(
            open.execute({.projectID = projectID, .expectedRevision = std::nullopt}, {}), services);
        // Connected before the canvas: the clock starts as the committed document is published.
        QObject::connect(&session->documentStore(),
                         &workspace::WorkspaceDocumentStore::documentChanged,
                         [this] { published = Clock::now(); });
        canvas = std::make_unique<canvas::WorkspaceCanvasSession>(
            *session, canvas::WorkspaceCanvasSession::Services{
                          catalog::BundledCatalogLocation::resourcesRoot(), nullptr});
        area.reset(canvas->makeCanvasArea());
        // A column whose card is 1280 x 720 (the margin is 12 at this size).
        area->resize(kCardWidth + 24, kCardHeight + 24);
        area->show();
        if (canvas->view() == nullptr || !spinEditFrameUntil([this] {
                return !canvas->initialResourceLoadStatus().isPreparingInitialResources() &&
                       canvas->view()->framesDrawn() > 0;
            })) {
            throw std::runtime_error("the template's canvas did not settle");
        }
    }

    canvas::WorkspaceCanvasView& view() { return *canvas->view(); }

    void finishGraphics() {
        view().makeCurrent();
        QOpenGLContext::currentContext()->functions()->glFinish();
        view().doneCurrent();
    }

    // One canvas frame asked for as the canvas asks for it.
    double frameSeconds() {
        const int before = view().framesDrawn();
        const auto start = Clock::now();
        view().setNeedsDisplay();
        spinEditFrameUntil([&] { return view().framesDrawn() > before; });
        finishGraphics();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    // Runs `commit` in the workspace's commit turn off the main thread, then times the published
    // document to the end of the first frame drawn after it.
    template <typename Commit>
    double editSeconds(Commit commit) {
        published.reset();
        workspace::WorkspaceMutationIntentQueue& queue = session->mutationQueue();
        queue.performInTurn(
            {},
            [&queue, commit](workspace::WorkspaceMutationIntentQueue::Finish finish) {
                support::runInBackground(&queue, commit,
                                         [finish](auto outcome) { finish(outcome.failure()); });
            },
            [](std::exception_ptr) {});
        int before = 0;
        spinEditFrameUntil([&] {
            if (published && before == 0) {
                before = view().framesDrawn() + 1;
            }
            return published.has_value();
        });
        // The handlers of the publication ran synchronously; the next frame shows the edit.
        spinEditFrameUntil([&] { return view().framesDrawn() >= before; });
        finishGraphics();
        const double seconds = std::chrono::duration<double>(Clock::now() - *published).count();
        // Nothing more is pending before the next edit.
        spinEditFrameUntil([&] { return !queue.isPerforming(); });
        return seconds;
    }
};

EditedWorkspace& editedWorkspace() {
    editFrameApplication();
    static EditedWorkspace shared;
    return shared;
}

void reportEditAgainstFrame(benchmark::State& state, double editTotal, double frameTotal) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["edit_ms"] = editTotal / iterations * 1000;
    state.counters["frame_ms"] = frameTotal / iterations * 1000;
    state.counters["frames"] = editTotal / frameTotal;
}

void BM_BackgroundColourEditToFrame(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    repository::WorkspaceMutationCoordinator* transactor = &w.session->mutationCoordinator();
    workspace::WorkspaceSession* session = w.session.get();
    double editTotal = 0;
    double frameTotal = 0;
    int step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene::UpdateSceneBackgroundRequest request;
        request.projectID = session->projectID();
        request.expectedRevision = session->documentStore().revision();
        request.requestID = "bench_background_" + support::makeLowercaseUUIDString();
        request.settings =
            scene::SceneBackgroundProjection::settings(session->documentStore().document());
        request.settings.mode = scene::SceneBackgroundMode::color;
        request.settings.color = {0.1 + 0.1 * (step % 8), 0.4, 0.6, 1};
        ++step;
        state.ResumeTiming();
        const double edit = w.editSeconds([transactor, request] {
            return scene::UpdateSceneBackgroundUseCase(*transactor).execute(request, {});
        });
        const double frame = w.frameSeconds();
        editTotal += edit;
        frameTotal += frame;
        state.SetIterationTime(edit);
    }
    reportEditAgainstFrame(state, editTotal, frameTotal);
}
BENCHMARK(BM_BackgroundColourEditToFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(40);

void BM_DeviceMoveEditToFrame(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    const std::string instanceID =
        scene::SceneDeviceProjection::devices(w.session->documentStore().document()).front().id;
    double editTotal = 0;
    double frameTotal = 0;
    int step = 0;
    for (auto _ : state) {
        auto device =
            scene::SceneDeviceProjection::devices(w.session->documentStore().document()).front();
        scene::SceneDeviceTransform transform = device.transform;
        transform.position.x += (step++ % 2 == 0) ? 0.05 : -0.05;
        canvas::WorkspaceCanvasSession* canvas = w.canvas.get();
        // The canvas commits a gizmo drag's transform itself; time that path.
        w.published.reset();
        bool done = false;
        int before = 0;
        canvas->commitTransform(instanceID, transform, [&](bool) { done = true; });
        spinEditFrameUntil([&] {
            if (w.published && before == 0) {
                before = w.view().framesDrawn() + 1;
            }
            return w.published.has_value();
        });
        spinEditFrameUntil([&] { return w.view().framesDrawn() >= before; });
        w.finishGraphics();
        const double seconds = std::chrono::duration<double>(Clock::now() - *w.published).count();
        spinEditFrameUntil([&] { return done; });
        const double frame = w.frameSeconds();
        editTotal += seconds;
        frameTotal += frame;
        state.SetIterationTime(seconds);
    }
    reportEditAgainstFrame(state, editTotal, frameTotal);
}
BENCHMARK(BM_DeviceMoveEditToFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace
