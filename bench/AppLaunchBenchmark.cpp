// The application as a person meets it, in the release build on Qt's off-screen platform:
// - from building the composition root to the first painted frame of the dashboard window (the
//   Qt application object exists already; its one-time cost is reported as a counter);
// - from asking for a project whose document is about 1 MiB to the first painted frame of its
//   workspace window (the canvas is not part of the workspace yet).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "BenchmarkProject.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kProject = "project_benchmark";
using Clock = std::chrono::steady_clock;

// A private desktop home (data, cache, config and runtime folders) with one project of about
// 1 MiB in the managed library, for the life of the process.
class BenchmarkHome {
public:
    BenchmarkHome() {
        const fs::path& root = folder_.path();
        for (const char* name : {"data", "cache", "config", "runtime"}) {
            fs::create_directories(root / name);
            fs::permissions(root / name, fs::perms::owner_all);
        }
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);

        const fs::path package = root / "data" / "Mirel" / "Projects" / "project_benchmark.mirel";
        fs::create_directories(package / "Assets");
        mirel::support::writeFileAtomically(
            package / "project.json",
            mirel::scene::SceneDocumentCodec().encode(mirel::bench::largeDocument(kProject, 1)));
    }

private:
    mirel::bench::ScratchFolder folder_;
};

// Notes when a window (or anything in it) has been painted.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~FirstPaint() override { qApp->removeEventFilter(this); }
    bool painted() const { return painted_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            painted_ = true;
        }
        return false;
    }

private:
    QWidget* window_;
    bool painted_ = false;
};

template <typename Condition>
bool spinUntil(Condition done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

QApplication& application(double* constructionMilliseconds = nullptr) {
    static double milliseconds = 0;
    static QApplication* made = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "Mirel";
        static char* argv[] = {name, nullptr};
        const auto start = Clock::now();
        auto* app = new QApplication(argc, argv);
        milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        return app;
    }();
    if (constructionMilliseconds != nullptr)
        *constructionMilliseconds = milliseconds;
    return *made;
}

BenchmarkHome& home() {
    static BenchmarkHome made;
    return made;
}

void BM_StartToFirstDashboardFrame(benchmark::State& state) {
    home();
    double qtMilliseconds = 0;
    application(&qtMilliseconds);
    mirel::app::MirelMenuCommandBridge bridge;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto app = std::make_unique<mirel::app::MirelApp>(bridge);
        app->launch();  // shows the window; it is painted at a later turn of the event loop
        FirstPaint paint(&app->dashboardWindow());
        if (!spinUntil([&] { return paint.painted(); })) {
            state.SkipWithError("the dashboard was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        app.reset();
        QCoreApplication::processEvents();
    }
    state.counters["qt_application_ms"] = qtMilliseconds;
}

void BM_OpenProject1MiBToFirstWorkspaceFrame(benchmark::State& state) {
    home();
    application();
    mirel::app::MirelMenuCommandBridge bridge;
    mirel::app::MirelApp app(bridge);
    app.launch();
    spinUntil([&] { return app.dashboardWindow().isVisible(); });
    for (auto _ : state) {
        std::unique_ptr<FirstPaint> paint;
        auto opened = QObject::connect(&app, &mirel::app::MirelApp::workspaceWindowOpened,
                                       [&](mirel::app::WorkspaceWindowRoot* window) {
                                           paint = std::make_unique<FirstPaint>(window);
                                       });
        const auto start = Clock::now();
        app.dashboardModel().setPendingWorkspaceRequest(
            mirel::scene::OpenLibraryProjectRequest{kProject, std::nullopt});
        const bool shown = spinUntil([&] { return paint && paint->painted(); });
        const auto end = Clock::now();
        QObject::disconnect(opened);
        if (!shown) {
            state.SkipWithError("the workspace window was never painted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());

        // Close the window and wait until its session has released everything.
        state.PauseTiming();
        paint.reset();
        for (auto* window : app.workspaceWindows())
            window->close();
        spinUntil([&] {
            return app.sessionModel().workspaceSessions().empty() &&
                   !app.sessionModel().hasVisibleWorkspaceWindows() &&
                   !app.sessionModel().isOpeningWorkspace();
        });
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StartToFirstDashboardFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject1MiBToFirstWorkspaceFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
