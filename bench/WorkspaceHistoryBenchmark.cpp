// Undo and redo in an open workspace with a project whose document is about 1 MiB: the time from
// the history model's undo (or redo) to the restored document reaching the workspace's document
// store, through the commit turn, the receipted restore on disk and the store's change signal.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "BenchmarkProject.h"
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace {

namespace fs = std::filesystem;
using mirel::scene::SceneDocument;

// This one string names the package folder, goes into the generated document and identifies the
// project in both the open request and the background change, so change it here and not at a
// single use.
constexpr const char* kProject = "project_benchmark";

// A library folder with one project whose document encodes to about 1 MiB of scene-like data.
class BenchmarkLibrary {
public:
    // The package is project_benchmark.mirel, holding an Assets folder and project.json. It is
    // complete once the constructor returns, so the project can be opened straight away.
    BenchmarkLibrary() {
        const fs::path package = root() / (std::string(kProject) + ".mirel");
        fs::create_directories(package / "Assets");
        mirel::support::writeFileAtomically(
            package / "project.json",
            mirel::scene::SceneDocumentCodec().encode(mirel::bench::largeDocument(kProject)));
    }
    const fs::path& root() const { return folder_.path(); }

private:
    mirel::bench::ScratchFolder folder_;
};

// Runs this thread's event loop instead of blocking, because the callbacks and signals that make
// `done` true may need it. Each pass handles pending events for at most 5 ms and returns at once
// when there are none, so the condition is polled closely. There is no timeout: a condition that
// never turns true hangs the benchmark.
void spinUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void BM_UndoReachesDocumentStore1MiB(benchmark::State& state) {
    int argc = 1;
    char name[] = "WorkspaceHistoryBenchmark";
    char* argv[] = {name, nullptr};
    // Qt keeps references to `argc` and `argv`, so both are declared first and outlive the
    // application.
    QCoreApplication application(argc, argv);

    BenchmarkLibrary library;
    mirel::repository::FileProjectRepository repository(library.root());
    mirel::scene::RefreshOpenProjectUseCase refresh(repository);
    mirel::workspace::WorkspaceSessionServices services{
        repository, repository, repository, repository, repository, refresh, repository};
    mirel::scene::OpenLibraryProjectUseCase open(repository);
    // Declared after the repository, use cases and services, the session is destroyed before them.
    auto session = std::make_unique<mirel::workspace::WorkspaceSession>(
        open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services);
    session->stopExternalSynchronization();  // only the measured path reaches the store

    // One committed change to undo and redo.
    bool committed = false;
    mirel::workspace::prepareInTurn(
        session->mutationQueue(), session.get(), {},
        [&](std::stop_token) {
            // The expected revision is read inside the preparation, not when the change is queued.
            // The returned closure performs the commit and copies `request`, since this local is
            // gone by the time it runs.
            mirel::scene::UpdateSceneBackgroundRequest request;
            request.projectID = kProject;
            request.expectedRevision = session->documentStore().revision();
            request.requestID = "request_bench";
            request.settings = mirel::scene::SceneBackgroundSettings::workspaceDefault();
            request.settings.mode = mirel::scene::SceneBackgroundMode::color;
            request.settings.color = {0.8, 0.2, 0.1, 1};
            return [&session, request] {
                static const mirel::scene::ListGradientPresetsUseCase presets;
                mirel::scene::UpdateSceneBackgroundUseCase useCase(session->mutationCoordinator(),
                                                                   presets);
                useCase.execute(request);
            };
        },
        [&] { committed = true; }, [&](std::exception_ptr) { committed = true; });
    // The commit's end alone is not enough: the first iteration calls undo, so the history model
    // must already offer the change.
    spinUntil([&] { return committed && session->historyModel().canUndo(); });

    auto& history = session->historyModel();
    // Alternating lets one committed change serve any number of iterations: three run undo, redo,
    // undo. The reported time therefore mixes both directions.
    bool undoNext = true;
    for (auto _ : state) {
        const std::int64_t before = session->documentStore().revision();
        bool reached = false;
        // Connected before the clock starts so the signal cannot be missed.
        auto connection = QObject::connect(
            &session->documentStore(), &mirel::workspace::WorkspaceDocumentStore::documentChanged,
            [&] { reached = true; });
        const auto start = std::chrono::steady_clock::now();
        undoNext ? history.undo() : history.redo();
        spinUntil([&] { return reached; });
        const auto end = std::chrono::steady_clock::now();
        // The lambda refers to this iteration's `reached`, so it must be disconnected before that
        // variable goes out of scope.
        QObject::disconnect(connection);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Let the model finish its reload before the next step.
        spinUntil([&] { return !history.isProcessing(); });
        benchmark::DoNotOptimize(before);
        undoNext = !undoNext;
    }
    bool released = false;
    // The release reports its end through a callback that writes to the local `released`, so wait
    // for it before leaving the function.
    session->releaseHistoryResources([&] { released = true; });
    spinUntil([&] { return released; });
}

// With manual time, only the span given to SetIterationTime counts, leaving out the setup and the
// wait for the reload.
BENCHMARK(BM_UndoReachesDocumentStore1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
