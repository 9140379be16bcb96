// Browsing every shipped wallpaper in the background inspector's desktop-image panel: each
// category in turn is shown and scrolled through in an inspector-sized viewport while its
// thumbnails arrive from their decoding off the main thread. The time measured is one frame:
// the scroll step and the viewport's paint, as the main thread's processor time (the mean wall
// time is reported beside it). Thumbnail deliveries are processed between frames.
#include <benchmark/benchmark.h>

#include <time.h>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceDesktopWallpaperControls.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using mirel::workspace::WorkspaceBackgroundModel;

constexpr const char* kProject = "project_wallpapers";
constexpr int kScrollStep = 12;  // pixels per frame, a brisk trackpad scroll

// The main thread's processor time: the machine may be shared, and a frame's cost is the work
// the main thread does for it, not the time it waited to be scheduled.
double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "WallpaperBrowsingBenchmark";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// An open workspace over the shipped wallpapers, its wallpaper panel in an
// inspector-sized scroll area.
class WallpaperWorkspace {
public:
    WallpaperWorkspace()
        : repository_(folder_.path()), refresh_(repository_), services_{repository_, repository_,
                                                                        repository_, repository_,
                                                                        repository_, refresh_,
                                                                        repository_} {
        application();
        ::setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);  // favourites of our own
        const fs::path package = folder_.path() / (std::string(kProject) + ".mirel");
        fs::create_directories(package / "Assets");
        mirel::support::writeFileAtomically(
            package / "project.json",
            mirel::scene::SceneDocumentCodec().encode(mirel::bench::largeDocument(kProject)));
        mirel::scene::OpenLibraryProjectUseCase open(repository_);
        session_ = std::make_unique<mirel::workspace::WorkspaceSession>(
            open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services_);
        session_->stopExternalSynchronization();
        model = &mirel::workspace::WorkspaceBackgroundComposition::install(
                     *session_, {fs::path(MIREL_SOURCE_DIR) / "Resources", {}})
                     .background();
        scroll = std::make_unique<QScrollArea>();
        scroll->setWidgetResizable(true);
        scroll->resize(320, 560);
        controls = new mirel::workspace::WorkspaceDesktopWallpaperControls(*model);
        QObject::connect(model, &WorkspaceBackgroundModel::changed, controls,
                         [this] { controls->refresh(); });
        scroll->setWidget(controls);
        scroll->show();
        while (model->isLoadingWallpapers())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        controls->refresh();
    }
    ~WallpaperWorkspace() {
        scroll.reset();
        bool closed = false;
        session_->flushPendingBackgroundChanges(
            [this, &closed] { session_->releaseHistoryResources([&closed] { closed = true; }); });
        while (!closed)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    WorkspaceBackgroundModel* model = nullptr;
    std::unique_ptr<QScrollArea> scroll;
    mirel::workspace::WorkspaceDesktopWallpaperControls* controls = nullptr;

private:
    mirel::bench::ScratchFolder folder_;
    mirel::repository::FileProjectRepository repository_;
    mirel::scene::RefreshOpenProjectUseCase refresh_;
    mirel::workspace::WorkspaceSessionServices services_;
    std::unique_ptr<mirel::workspace::WorkspaceSession> session_;
};

// One iteration browses every category: shows it, then scrolls down through its grid and back
// up, one frame per step, the first frames while its thumbnails are still being decoded.
void BM_WallpaperBrowsingFrame(benchmark::State& state) {
    WallpaperWorkspace workspace;
    const auto categories = workspace.model->wallpaperCategories();
    if (categories.empty()) {
        state.SkipWithError("no shipped wallpapers found");
        return;
    }
    QImage frame(workspace.scroll->viewport()->size() * 2, QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(2);
    double total = 0;
    double wallTotal = 0;
    double worst = 0;
    double worstFirst = 0;  // the first frame of a category: its new cards are laid out
    std::vector<double> times;
    std::int64_t frames = 0;
    std::int64_t cards = 0;
    for (auto _ : state) {
        for (const auto& category : categories) {
            workspace.model->selectWallpaperCategory(category.id);
            QCoreApplication::processEvents();
            cards += workspace.controls->cardCount();
            QScrollBar* bar = workspace.scroll->verticalScrollBar();
            bar->setValue(0);
            const int maximum = bar->maximum();
            for (int pass = 0; pass < 2; ++pass) {
                for (int step = 0; step <= maximum / kScrollStep; ++step) {
                    const int value = pass == 0 ? step * kScrollStep : maximum - step * kScrollStep;
                    QCoreApplication::processEvents();  // thumbnails that arrived
                    const auto start = Clock::now();
                    const double cpuStart = threadSeconds();
                    bar->setValue(std::clamp(value, 0, maximum));
                    workspace.scroll->viewport()->render(&frame);
                    const double seconds = threadSeconds() - cpuStart;
                    wallTotal += std::chrono::duration<double>(Clock::now() - start).count();
                    total += seconds;
                    times.push_back(seconds);
                    if (pass == 0 && step == 0)
                        worstFirst = std::max(worstFirst, seconds);
                    else
                        worst = std::max(worst, seconds);
                    ++frames;
                }
            }
        }
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["cards_per_pass"] =
        static_cast<double>(cards) / static_cast<double>(state.iterations());
    state.counters["mean_frame_ms"] = frames > 0 ? 1000 * total / static_cast<double>(frames) : 0;
    state.counters["mean_wall_frame_ms"] =
        frames > 0 ? 1000 * wallTotal / static_cast<double>(frames) : 0;
    state.counters["worst_scroll_frame_ms"] = 1000 * worst;
    state.counters["worst_first_frame_ms"] = 1000 * worstFirst;
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        state.counters["p99_frame_ms"] = 1000 * times[times.size() * 99 / 100];
    }
}
BENCHMARK(BM_WallpaperBrowsingFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
