// A camera inspector slider dragged over 100 steps in an open workspace whose document is about
// 1 MiB: the time of each step through the slider row and the camera model's preview path (no
// save may start while dragging), and the time from the drag's end to its single commit reaching
// the project on disk and the workspace's document store.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <chrono>
#include <filesystem>

#include "BenchmarkProject.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Widgets/WorkspaceInspectorSliderValueField.h"
#include "Mirel/Workspace/Camera/Focus/WorkspaceFocusPickingState.h"
#include "Mirel/Workspace/Camera/Inspector/CameraLensEffectsSection.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace {

namespace fs = std::filesystem;
using mirel::workspace::WorkspaceCameraModel;

// Serves as the package's folder name, the document's projectID and the identifier the project is
// opened by.
constexpr const char* kProject = "project_benchmark";
constexpr int kSteps = 100;
// The canvas draws at 60 frames per second.
constexpr double kCanvasFrameSeconds = 1.0 / 60;

// Creates the application on the first call and returns the same one afterwards. argc and argv are
// static because QApplication keeps referring to them for its whole life.
QApplication& application() {
    static int argc = 1;
    static char name[] = "CameraInspectorDragBenchmark";
    static char* argv[] = {name, nullptr};
    // Has to come before the constructor, which picks the platform plugin; a platform the caller
    // has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Held by a pointer that is never deleted, so no application teardown runs among the static
    // destructors at exit.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// An open workspace over a 1 MiB project with the camera inspector's lens effects built.
class CameraWorkspace {
public:
    // Builds from the disk upwards: the application before any widget, the package before it is
    // opened, the session before the camera parts installed on it, and the section before its
    // contrast field is looked up.
    CameraWorkspace()
        : repository_(folder_.path()), refresh_(repository_), services_{repository_, repository_,
                                                                        repository_, repository_,
                                                                        repository_, refresh_,
                                                                        repository_} {
        application();
        const fs::path package = folder_.path() / (std::string(kProject) + ".mirel");
        fs::create_directories(package / "Assets");
        mirel::support::writeFileAtomically(
            package / "project.json",
            mirel::scene::SceneDocumentCodec().encode(mirel::scene::SceneCameraProjection::applying(
                mirel::scene::SceneCameraSettings::workspaceDefault(),
                mirel::bench::largeDocument(kProject))));
        mirel::scene::OpenLibraryProjectUseCase open(repository_);
        session = std::make_unique<mirel::workspace::WorkspaceSession>(
            open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services_);
        session->stopExternalSynchronization();
        auto& camera = mirel::workspace::WorkspaceCameraComposition::install(*session);
        model = &camera.model();
        section = std::make_unique<mirel::workspace::CameraLensEffectsSection>(
            camera.model(), camera.focusPicking(), [] { return nullptr; });
        contrast = section->field("workspace.camera.contrast");
    }

    // Both checks are needed: a save loop may still exist at a moment when no save is under way.
    bool idle() const { return !model->isSavingCamera() && !model->hasSaveLoop(); }
    // Keeps the event loop turning on this thread until the model is idle. There is no time limit,
    // and 5 ms caps one round of event handling rather than being a pause.
    void settle() const {
        while (!idle())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Begins a drag and moves it through `kSteps` values ending at `last`.
    void dragSteps(double last) const {
        // Leaves the drag open; the caller ends it with sliderEditingChanged(false). For `last`
        // 0.5 the steps write 0.005, 0.01 and so on up to 0.5.
        contrast->sliderEditingChanged(true);
        for (int step = 1; step <= kSteps; ++step)
            contrast->sliderWrote(last * step / kSteps);
    }

    // Members are destroyed in reverse order, so the section goes before the session, and the
    // folder is removed last, after the repository working in it. `model` and `contrast` are plain
    // pointers that own nothing.
    mirel::bench::ScratchFolder folder_;
    mirel::repository::FileProjectRepository repository_;
    mirel::scene::RefreshOpenProjectUseCase refresh_;
    mirel::workspace::WorkspaceSessionServices services_;
    std::unique_ptr<mirel::workspace::WorkspaceSession> session;
    WorkspaceCameraModel* model = nullptr;
    std::unique_ptr<mirel::workspace::CameraLensEffectsSection> section;
    mirel::widgets::WorkspaceInspectorSliderValueField* contrast = nullptr;
};

void BM_CameraSliderDragStep(benchmark::State& state) {
    CameraWorkspace workspace;
    int changes = 0;
    QObject::connect(workspace.model, &WorkspaceCameraModel::changed, [&] { ++changes; });
    double slowest = 0;
    for (auto _ : state) {
        // Restarted for each drag, so the figure reported at the end covers the last iteration
        // only, including its untimed return to zero. One notification per write would give 101 /
        // 100 = 1.01.
        changes = 0;
        workspace.contrast->sliderEditingChanged(true);
        for (int step = 1; step <= kSteps; ++step) {
            const auto begun = std::chrono::steady_clock::now();
            workspace.contrast->sliderWrote(0.9 * step / kSteps);
            // Keeps the worst step over all iterations, which the mean would hide.
            slowest = std::max(
                slowest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
        }
        state.PauseTiming();
        // Checked while the drag is still open, because ending it may rightly start a save.
        if (workspace.model->isSavingCamera())
            state.SkipWithError("a save started while dragging");
        // Back to the start: the drag's end then stores nothing.
        workspace.contrast->sliderWrote(0);
        workspace.contrast->sliderEditingChanged(false);
        // Lets any remaining work finish outside the timing, so it cannot spill into the next
        // drag.
        workspace.settle();
        state.ResumeTiming();
    }
    // Rate and invert together give seconds per step: 10 iterations are 1000 steps, and 0.5 s of
    // measured time reports 0.0005 s.
    state.counters["steps"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["slowest_step_ms"] = slowest * 1000;
    // About 16.67 ms, reported beside the slowest step for comparison; exceeding it fails nothing.
    state.counters["frame_budget_ms"] = kCanvasFrameSeconds * 1000;
    state.counters["notifications_per_step"] = static_cast<double>(changes) / kSteps;
}
BENCHMARK(BM_CameraSliderDragStep)->Unit(benchmark::kMillisecond);

void BM_CameraSliderDragEndCommits1MiB(benchmark::State& state) {
    CameraWorkspace workspace;
    double target = 0.5;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternates 0.6, 0.5, 0.6 and so on, so each drag ends on a value other than the one last
        // committed and there is a change to store.
        target = target == 0.5 ? 0.6 : 0.5;
        workspace.dragSteps(target);
        // Read after the steps and before the drag ends, so the difference counts only what the
        // ending commits.
        const std::int64_t before = workspace.session->documentStore().revision();
        state.ResumeTiming();
        // The timed part is just this call and the wait for the save; the 100 steps before it are
        // left out.
        workspace.contrast->sliderEditingChanged(false);
        workspace.settle();
        state.PauseTiming();
        // Catches both a drag that stored nothing and one that was saved more than once: from
        // revision 4, only 5 passes.
        if (workspace.session->documentStore().revision() != before + 1)
            state.SkipWithError("the drag's end did not commit exactly once");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CameraSliderDragEndCommits1MiB)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
