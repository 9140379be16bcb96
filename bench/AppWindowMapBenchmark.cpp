// Starting the real release executable as a person does, on a private X server of its own, timed
// from the process start to the X server's map event of the window, with the smallest Qt Widgets
// program started the same way in the same iteration as the yardstick:
// - a start to the dashboard window (the budget is 250 ms);
// - a start with a project package of about 1 MiB to its workspace window (the budget is 500 ms);
// - a second start with that package while the first instance runs, to the workspace window the
//   running instance opens;
// - the first file dialog of a run: Ctrl+O on the dashboard just mapped, to the map of the
//   project panel (the budget is 500 ms), beside the yardstick's own Qt file dialog on Ctrl+O.
// Each figure is the mean over the iterations; `minimal_qt_ms` is the yardstick's mean and
// `ratio` the executable's total time over the yardstick's. It starts its own Xvfb; run from the
// release build: build/release/bench/AppWindowMapBenchmark (MIREL_BENCH_EXECUTABLE=<path> times
// another build of the executable instead).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchmarkProject.h"
#include "LaunchedApplication.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = mirel::bench::LaunchClock;
using mirel::bench::ChildProcess;

// A desktop home with one project of about 1 MiB in the managed library, kept for the whole run
// so later starts find warm caches as a person's second start does.
class WindowMapHome {
public:
    WindowMapHome() {
        package_ = home_.library() / "project_benchmark.mirel";
        fs::create_directories(package_ / "Assets");
        mirel::support::writeFileAtomically(
            package_ / "project.json", mirel::scene::SceneDocumentCodec().encode(
                                           mirel::bench::largeDocument("project_benchmark", 1)));
    }

    const fs::path& package() const { return package_; }
    std::vector<std::string> environment(const std::string& display) const {
        return home_.environment(display);
    }

private:
    mirel::bench::LaunchHome home_;
    fs::path package_;
};

struct Stage {
    mirel::bench::VirtualDisplay display;
    WindowMapHome home;
};

Stage& stage() {
    static Stage made;
    return made;
}

std::string executable() {
    return mirel::bench::launchedExecutable(MIREL_EXECUTABLE);
}

double milliseconds(Clock::duration duration) {
    return mirel::bench::launchMilliseconds(duration);
}

// The yardstick: the minimal Qt program's start to its window's map.
std::optional<double> minimalWindowMilliseconds() {
    Stage& s = stage();
    s.display.forgetEvents();
    std::set<xcb_window_t> known;
    const auto start = Clock::now();
    ChildProcess minimal({MIREL_MINIMAL_QT_WINDOW}, s.home.environment(s.display.name()));
    const auto mapped = s.display.waitForNewWindow(known);
    if (!mapped)
        return std::nullopt;
    return milliseconds(*mapped - start);
}

constexpr xcb_keysym_t kKeysymO = 0x6f;
constexpr auto kReactionTime = std::chrono::milliseconds(400);

// From Ctrl+O on the window `program` maps first to the map of the file dialog it opens.
std::optional<double> fileDialogMilliseconds(const std::vector<std::string>& program) {
    Stage& s = stage();
    s.display.forgetEvents();
    std::set<xcb_window_t> known;
    ChildProcess process(program, s.home.environment(s.display.name()));
    if (!s.display.waitForNewWindow(known))
        return std::nullopt;
    // The keys come when a person could press them: the application installs its command
    // shortcuts just after its first window shows.
    std::this_thread::sleep_for(kReactionTime);
    const auto start = Clock::now();
    s.display.pressKey(s.display.lastWindow(), kKeysymO, XCB_MOD_MASK_CONTROL);
    const auto mapped = s.display.waitForNewWindow(known);
    if (!mapped)
        return std::nullopt;
    return milliseconds(*mapped - start);
}

// Runs `measure` (the executable's figure in milliseconds, or nothing on failure) and the
// yardstick in turn each iteration, and reports both means and their ratio.
template <typename Measure, typename Yardstick = decltype(minimalWindowMilliseconds)*>
void compareWithMinimal(benchmark::State& state, Measure measure,
                        Yardstick yardstick = minimalWindowMilliseconds) {
    double own = 0;
    double minimal = 0;
    for (auto _ : state) {
        const std::optional<double> ownMilliseconds = measure();
        const std::optional<double> minimalMilliseconds = yardstick();
        if (!ownMilliseconds || !minimalMilliseconds) {
            state.SkipWithError("a window was never mapped");
            return;
        }
        own += *ownMilliseconds;
        minimal += *minimalMilliseconds;
        state.SetIterationTime(*ownMilliseconds / 1000.0);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["minimal_qt_ms"] = minimal / runs;
    state.counters["ratio"] = minimal > 0 ? own / minimal : 0;
}

void BM_StartToDashboardWindowMap(benchmark::State& state) {
    Stage& s = stage();
    compareWithMinimal(state, [&]() -> std::optional<double> {
        s.display.forgetEvents();
        std::set<xcb_window_t> known;
        const auto start = Clock::now();
        ChildProcess app({executable()}, s.home.environment(s.display.name()));
        const auto mapped = s.display.waitForNewWindow(known);
        if (!mapped)
            return std::nullopt;
        return milliseconds(*mapped - start);
    });
}

void BM_StartWithProjectToWorkspaceWindowMap(benchmark::State& state) {
    Stage& s = stage();
    compareWithMinimal(state, [&]() -> std::optional<double> {
        s.display.forgetEvents();
        std::set<xcb_window_t> known;
        const auto start = Clock::now();
        ChildProcess app({executable(), s.home.package().string()},
                         s.home.environment(s.display.name()));
        // The dashboard comes first, the workspace window after it.
        if (!s.display.waitForNewWindow(known))
            return std::nullopt;
        const auto mapped = s.display.waitForNewWindow(known);
        if (!mapped)
            return std::nullopt;
        return milliseconds(*mapped - start);
    });
}

void BM_SecondStartToWorkspaceWindowMap(benchmark::State& state) {
    Stage& s = stage();
    compareWithMinimal(state, [&]() -> std::optional<double> {
        s.display.forgetEvents();
        std::set<xcb_window_t> known;
        const auto env = s.home.environment(s.display.name());
        ChildProcess running({executable()}, env);
        if (!s.display.waitForNewWindow(known))
            return std::nullopt;
        const auto start = Clock::now();
        ChildProcess second({executable(), s.home.package().string()}, env);
        const auto mapped = s.display.waitForNewWindow(known);
        second.waitForExit(std::chrono::seconds(10));
        if (!mapped)
            return std::nullopt;
        return milliseconds(*mapped - start);
    });
}

void BM_FirstFileDialogMap(benchmark::State& state) {
    compareWithMinimal(
        state, [] { return fileDialogMilliseconds({executable()}); },
        [] { return fileDialogMilliseconds({MIREL_MINIMAL_QT_WINDOW}); });
}

// A warm-up start, untimed, so the first iteration finds the caches and the library as later
// ones do.
void warmUp(benchmark::State& state) {
    Stage& s = stage();
    s.display.forgetEvents();
    std::set<xcb_window_t> known;
    ChildProcess app({executable(), s.home.package().string()},
                     s.home.environment(s.display.name()));
    if (!s.display.waitForNewWindow(known) || !s.display.waitForNewWindow(known))
        state.SkipWithError("the warm-up start never mapped its windows");
}

void BM_WarmUp(benchmark::State& state) {
    for (auto _ : state)
        warmUp(state);
}

BENCHMARK(BM_WarmUp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToDashboardWindowMap)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartWithProjectToWorkspaceWindowMap)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondStartToWorkspaceWindowMap)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFileDialogMap)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
