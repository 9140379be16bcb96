// A committed edit reaching the live canvas, beside one canvas frame of the same scene, in one
// run: the workspace template's project (two devices and a label) open in a workspace session,
// its canvas at 1280 x 720. Each edit is committed through the workspace's commit turn as the
// editors commit it (a background colour, a device move); the clock runs from the store
// publishing the committed document to the end of the first canvas frame drawn after it (the
// frame that shows the edit), waited for on the graphics side. The target is at most 1.5 canvas
// frames: applying the edit may cost at most half a frame. Over a few hundred edits it also
// reports the worst edit and the longest turn of the window thread (at most 50 ms, so the window
// never stalls). It also reports the longest turn while the project opened (its first frame
// included), while the canvas draws continuously (as in playback), and, last, while the canvas
// left still readies its picture backgrounds, each against a canvas frame. It needs an X
// display; run from the release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/CanvasEditFrameBenchmark
// bench/run-canvas-edit-frame-comparison runs this build and one of an older tree in turn and
// prints the ratios.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "Mirel/Canvas/Live/Session/WorkspaceCanvasSession.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/SceneGradientPresetCatalogValidating.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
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

// The longest single turn of the window thread's event loop since the last reset: how long the
// window could not answer input.
double longestTurnSeconds = 0;

bool spinEditFrameUntil(const std::function<bool()>& done, int limitMilliseconds = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMilliseconds) {
            return false;
        }
        const auto turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longestTurnSeconds = std::max(longestTurnSeconds,
                                      std::chrono::duration<double>(Clock::now() - turn).count());
    }
    return true;
}

constexpr const char* kEditedProjectID = "project_edit_frame";

// A copy of the shipped workspace template in the library under its own identifier, as a project
// made from the template is.
void addTemplateCopy(const fs::path& library) {
    const fs::path source = *catalog::BundledCatalogLocation::resourcesRoot() / "Templates" /
                            "template_project_workspace.mirel";
    const fs::path package = library / (std::string(kEditedProjectID) + ".mirel");
    fs::copy(source, package, fs::copy_options::recursive);
    fs::create_directories(package / "Assets");
    QFile file(QString::fromStdString((package / "project.json").string()));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("the template cannot be read");
    }
    QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    document[QStringLiteral("projectID")] = QString::fromLatin1(kEditedProjectID);
    QJsonObject metadata = document[QStringLiteral("metadata")].toObject();
    metadata.remove(QStringLiteral("mirel.project.creation"));
    document[QStringLiteral("metadata")] = metadata;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("the template copy cannot be written");
    }
    file.write(QJsonDocument(document).toJson());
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
    // The canvas frames drawn when the document was published.
    int framesAtPublication = 0;
    std::string projectID;
    // The longest turn of the window thread and the time from showing the canvas to its first
    // settled frame.
    double openingLongestTurn = 0;
    double openingSeconds = 0;

    EditedWorkspace() {
        addTemplateCopy(library.root());
        projectID = kEditedProjectID;
        scene::OpenLibraryProjectUseCase open(repository);
        session = std::make_unique<workspace::WorkspaceSession>(
            open.execute({.projectID = projectID, .expectedRevision = std::nullopt}, {}), services);
        // Connected before the canvas: the clock starts as the committed document is published.
        QObject::connect(&session->documentStore(),
                         &workspace::WorkspaceDocumentStore::documentChanged, [this] {
                             published = Clock::now();
                             framesAtPublication = canvas ? canvas->view()->framesDrawn() : 0;
                         });
        canvas = std::make_unique<canvas::WorkspaceCanvasSession>(
            *session, canvas::WorkspaceCanvasSession::Services{
                          catalog::BundledCatalogLocation::resourcesRoot(), nullptr});
        area.reset(canvas->makeCanvasArea());
        // A column whose card is 1280 x 720 (the margin is 12 at this size).
        area->resize(kCardWidth + 24, kCardHeight + 24);
        longestTurnSeconds = 0;
        const auto opening = Clock::now();
        area->show();
        if (canvas->view() == nullptr || !spinEditFrameUntil([this] {
                return !canvas->initialResourceLoadStatus().isPreparingInitialResources() &&
                       canvas->view()->framesDrawn() > 0;
            })) {
            throw std::runtime_error("the template's canvas did not settle");
        }
        // The first frame asked for once everything is loaded shows the opened project with all
        // it needs set up (a frame already under way may have started before the last resource).
        const int loaded = canvas->view()->framesDrawn();
        canvas->view()->setNeedsDisplay();
        if (!spinEditFrameUntil([&] { return canvas->view()->framesDrawn() > loaded; })) {
            throw std::runtime_error("the template's canvas did not draw once loaded");
        }
        finishGraphics();
        openingSeconds = std::chrono::duration<double>(Clock::now() - opening).count();
        openingLongestTurn = longestTurnSeconds;
    }

    canvas::WorkspaceCanvasView& view() { return *canvas->view(); }

    // Waits for the graphics side of the last frame. A canvas drawn into its widget's own context
    // has to finish it; one that shows read-back pictures has finished by the time it counts it.
    template <typename View>
    static void finishGraphicsOf(View& view) {
        if constexpr (requires { view.makeCurrent(); }) {
            view.makeCurrent();
            QOpenGLContext::currentContext()->functions()->glFinish();
            view.doneCurrent();
        }
    }
    void finishGraphics() { finishGraphicsOf(view()); }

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
    // Seconds from the action (the commit asked for) to the frame, set by editSeconds.
    double lastActionSeconds = 0;

    template <typename Commit>
    double editSeconds(Commit commit) {
        published.reset();
        const auto action = Clock::now();
        workspace::WorkspaceMutationIntentQueue& queue = session->mutationQueue();
        auto failure = std::make_shared<std::exception_ptr>();
        workspace::prepareInTurn(
            queue, &queue, {}, [commit](std::stop_token) { return commit; }, [](auto&&...) {},
            [failure](std::exception_ptr error) { *failure = error; });
        spinEditFrameUntil([&] { return published.has_value() || *failure; });
        if (*failure) {
            std::rethrow_exception(*failure);
        }
        // The handlers of the publication ran synchronously; the next frame shows the edit.
        spinEditFrameUntil([&] { return view().framesDrawn() > framesAtPublication; });
        finishGraphics();
        const double seconds = std::chrono::duration<double>(Clock::now() - *published).count();
        lastActionSeconds = std::chrono::duration<double>(Clock::now() - action).count();
        // Nothing more is pending before the next edit.
        spinEditFrameUntil([&] { return !queue.isPerforming(); });
        return seconds;
    }
};

// Colour edits name no gradient preset.
class NoGradientPresets final : public scene::SceneGradientPresetCatalogValidating {
public:
    bool containsGradientPreset(const scene::SceneGradientPresetID&,
                                std::stop_token) const override {
        return false;
    }
};

EditedWorkspace& editedWorkspace() {
    editFrameApplication();
    static EditedWorkspace shared;
    return shared;
}

// The sums and the worst case of a run of edits.
struct EditTotals {
    double edit = 0;
    double action = 0;
    double frame = 0;
    double worstEdit = 0;
    double worstAction = 0;

    void add(double editSeconds, double actionSeconds, double frameSeconds) {
        edit += editSeconds;
        action += actionSeconds;
        frame += frameSeconds;
        worstEdit = std::max(worstEdit, editSeconds);
        worstAction = std::max(worstAction, actionSeconds);
    }
};

// `edit`: from the published document to its frame (the target: at most 1.5 frames); `action`:
// from asking for the commit (the saved file included) to the same frame; the worst of each, and
// the longest turn of the window thread over the run (the target: at most 50 ms).
void reportEditAgainstFrame(benchmark::State& state, const EditTotals& totals) {
    const double iterations = static_cast<double>(state.iterations());
    const double meanFrame = totals.frame / iterations;
    state.counters["edit_ms"] = totals.edit / iterations * 1000;
    state.counters["action_ms"] = totals.action / iterations * 1000;
    state.counters["frame_ms"] = meanFrame * 1000;
    state.counters["frames"] = totals.edit / totals.frame;
    state.counters["action_frames"] = totals.action / totals.frame;
    state.counters["worst_edit_ms"] = totals.worstEdit * 1000;
    state.counters["worst_edit_frames"] = totals.worstEdit / meanFrame;
    state.counters["worst_action_ms"] = totals.worstAction * 1000;
    state.counters["longest_turn_ms"] = longestTurnSeconds * 1000;
}

// Opening the project: from showing the canvas to the first frame asked for once its initial
// resources are loaded, and the longest turn of the window thread meanwhile (the renderer's set-up,
// the environment's prefiltering and the first shader builds included). Runs first, once.
void BM_OpeningFrame(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    for (auto _ : state) {
        state.SetIterationTime(w.openingSeconds);
    }
    state.counters["longest_turn_ms"] = w.openingLongestTurn * 1000;
}
BENCHMARK(BM_OpeningFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BackgroundColourEditToFrame(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    repository::WorkspaceMutationCoordinator* transactor = &w.session->mutationCoordinator();
    workspace::WorkspaceSession* session = w.session.get();
    EditTotals totals;
    longestTurnSeconds = 0;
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
            static const NoGradientPresets presets;
            return scene::UpdateSceneBackgroundUseCase(*transactor, presets).execute(request, {});
        });
        const double action = w.lastActionSeconds;
        totals.add(edit, action, w.frameSeconds());
        state.SetIterationTime(edit);
    }
    reportEditAgainstFrame(state, totals);
}
BENCHMARK(BM_BackgroundColourEditToFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

void BM_DeviceMoveEditToFrame(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    const std::string instanceID =
        scene::SceneDeviceProjection::devices(w.session->documentStore().document()).front().id;
    EditTotals totals;
    longestTurnSeconds = 0;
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
        const auto action = Clock::now();
        canvas->commitTransform(instanceID, transform, std::nullopt, [&](bool) { done = true; });
        spinEditFrameUntil([&] { return w.published.has_value(); });
        spinEditFrameUntil([&] { return w.view().framesDrawn() > w.framesAtPublication; });
        w.finishGraphics();
        const double seconds = std::chrono::duration<double>(Clock::now() - *w.published).count();
        const double actionSeconds = std::chrono::duration<double>(Clock::now() - action).count();
        spinEditFrameUntil([&] { return done; });
        totals.add(seconds, actionSeconds, w.frameSeconds());
        state.SetIterationTime(seconds);
    }
    reportEditAgainstFrame(state, totals);
}
BENCHMARK(BM_DeviceMoveEditToFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(300);

// Continuous drawing (playback, drags): the longest turn of the window thread over 120 frames,
// against the mean frame.
void BM_ContinuousDrawing(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    constexpr int kFrames = 120;
    for (auto _ : state) {
        longestTurnSeconds = 0;
        const int before = w.view().framesDrawn();
        const auto start = Clock::now();
        w.view().setRendersContinuously(true);
        const bool drawn =
            spinEditFrameUntil([&] { return w.view().framesDrawn() >= before + kFrames; });
        w.view().setRendersContinuously(false);
        w.finishGraphics();
        if (!drawn) {
            state.SkipWithError("the canvas stopped drawing");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["frame_ms"] = seconds / (w.view().framesDrawn() - before) * 1000;
        state.counters["longest_turn_ms"] = longestTurnSeconds * 1000;
    }
    // What is left in flight settles before the next case.
    spinEditFrameUntil([&] { return false; }, 200);
}
BENCHMARK(BM_ContinuousDrawing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The canvas left still readies one kind of picture background per turn: the longest of those
// turns against one canvas frame of the same scene. It runs once per process (a view readies
// once), so spreads come from repeated runs.
void BM_PictureBackgroundReadying(benchmark::State& state) {
    EditedWorkspace& w = editedWorkspace();
    if (w.view().picturesPrepared()) {
        state.SkipWithError("the canvas had readied its picture backgrounds already");
        return;
    }
    double frame = 0;
    constexpr int kFrames = 5;
    for (int i = 0; i < kFrames; ++i) {
        frame += w.frameSeconds();
    }
    frame /= kFrames;
    double readying = 0;
    for (auto _ : state) {
        longestTurnSeconds = 0;
        const auto start = Clock::now();
        if (!spinEditFrameUntil([&] { return w.view().picturesPrepared(); })) {
            state.SkipWithError("the picture backgrounds were not readied");
            return;
        }
        readying = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(readying);
    }
    state.counters["frame_ms"] = frame * 1000;
    state.counters["longest_turn_ms"] = longestTurnSeconds * 1000;
    state.counters["longest_turn_frames"] = longestTurnSeconds / frame;
}
BENCHMARK(BM_PictureBackgroundReadying)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
