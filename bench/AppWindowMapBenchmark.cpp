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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/AtomicFile.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kWindowLimit = std::chrono::seconds(60);

// A started process, ended (SIGTERM, then SIGKILL) and reaped when the value goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                 int outputDescriptor = -1) {
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (outputDescriptor >= 0)
            posix_spawn_file_actions_adddup2(&actions, outputDescriptor, STDOUT_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0)
            throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(failed));
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(); }

    // Ends the process and waits for it, SIGKILL after two seconds of SIGTERM.
    void end() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(5000);
        }
        pid_ = -1;
    }

    // Waits for the process to exit by itself, for at most `limit`.
    bool waitForExit(std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline)
                return false;
            usleep(2000);
        }
        pid_ = -1;
        return true;
    }

private:
    pid_t pid_ = -1;
};

// A private virtual X server (Xvfb, on the display it picks) and a connection that hears every
// window mapped on its root.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int pipe[2];
        if (::pipe(pipe) != 0)
            throw std::runtime_error("no pipe for the X server");
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0",
                                     "1600x1000x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, pipe[1]);
        close(pipe[1]);
        std::string number;
        char c = 0;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(pipe[0]);
        if (number.empty())
            throw std::runtime_error("the X server did not start");
        name_ = ":" + number;
        connection_ = xcb_connect(name_.c_str(), nullptr);
        if (xcb_connection_has_error(connection_) != 0)
            throw std::runtime_error("cannot connect to the X server " + name_);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~VirtualDisplay() {
        if (connection_ != nullptr)
            xcb_disconnect(connection_);
    }

    const std::string& name() const { return name_; }

    // Drops the events heard so far (windows of processes already ended).
    void forgetEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_))
            std::free(event);
    }

    // The time at which a top-level window not in `known` is mapped, the window added to `known`;
    // nothing when none is within the limit.
    std::optional<Clock::time_point> waitForNewWindow(std::set<xcb_window_t>& known) {
        const auto deadline = Clock::now() + kWindowLimit;
        while (Clock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(connection_);
            if (event == nullptr) {
                if (xcb_connection_has_error(connection_) != 0)
                    return std::nullopt;
                pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
                poll(&descriptor, 1, 100);
                continue;
            }
            const auto heard = Clock::now();
            bool found = false;
            xcb_window_t lastMapped = 0;
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                // Menus and tool tips are override-redirect windows, not the window a person
                // waits for.
                if (map->override_redirect == 0 && known.insert(map->window).second) {
                    found = true;
                    lastMapped = map->window;
                }
            }
            std::free(event);
            if (found) {
                lastWindow_ = lastMapped;
                return heard;
            }
        }
        return std::nullopt;
    }

    // The window `waitForNewWindow` found last.
    xcb_window_t lastWindow() const { return lastWindow_; }

    // Gives `window` the keyboard focus and sends it Ctrl and the key of `keysym` (a press and a
    // release), as the keyboard would.
    void pressControlKey(xcb_window_t window, xcb_keysym_t keysym) {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        if (mapping == nullptr)
            throw std::runtime_error("no keyboard mapping from the X server");
        const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
        xcb_keycode_t keycode = 0;
        for (int index = 0; index < count * mapping->keysyms_per_keycode && keycode == 0; ++index) {
            if (symbols[index] == keysym)
                keycode = static_cast<xcb_keycode_t>(setup->min_keycode +
                                                     index / mapping->keysyms_per_keycode);
        }
        std::free(mapping);
        if (keycode == 0)
            throw std::runtime_error("no key for the keysym");
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t key{};
            key.response_type = type;
            key.detail = keycode;
            key.time = XCB_CURRENT_TIME;
            key.root = root_;
            key.event = window;
            key.child = XCB_NONE;
            key.state = XCB_MOD_MASK_CONTROL;
            key.same_screen = 1;
            xcb_send_event(
                connection_, 0, window,
                type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                reinterpret_cast<const char*>(&key));
        }
        xcb_flush(connection_);
    }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t lastWindow_ = 0;
};

// A desktop home of its own (data, cache, config and runtime folders) with one project of about
// 1 MiB in the managed library, kept for the whole run so later starts find warm caches as a
// person's second start does.
class LaunchHome {
public:
    LaunchHome() {
        const fs::path& root = folder_.path();
        for (const char* name : {"data", "cache", "config", "runtime"}) {
            fs::create_directories(root / name);
            fs::permissions(root / name, fs::perms::owner_all);
        }
        package_ = root / "data" / "Mirel" / "Projects" / "project_benchmark.mirel";
        fs::create_directories(package_ / "Assets");
        mirel::support::writeFileAtomically(
            package_ / "project.json", mirel::scene::SceneDocumentCodec().encode(
                                           mirel::bench::largeDocument("project_benchmark", 1)));
    }

    const fs::path& package() const { return package_; }

    // The environment of a start: this process's, with the home's folders, the display, English
    // and no account service.
    std::vector<std::string> environment(const std::string& display) const {
        const fs::path& root = folder_.path();
        const std::vector<std::string> replaced = {
            "DISPLAY=" + display,
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
            "QT_QPA_PLATFORM=xcb",
            "LANG=en_US.UTF-8",
            "LANGUAGE=",
            "LC_ALL=",
            "MIREL_SERVICE_URL=",
            "MIREL_SERVICE_CLIENT_CREDENTIAL=",
        };
        std::vector<std::string> env = replaced;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const auto name = text.substr(0, text.find('=') + 1);
            bool isReplaced = false;
            for (const auto& own : replaced)
                isReplaced = isReplaced || own.compare(0, name.size(), name) == 0;
            if (!isReplaced)
                env.push_back(text);
        }
        return env;
    }

private:
    mirel::bench::ScratchFolder folder_;
    fs::path package_;
};

struct Stage {
    VirtualDisplay display;
    LaunchHome home;
};

Stage& stage() {
    static Stage made;
    return made;
}

// The executable started: the build's own, or $MIREL_BENCH_EXECUTABLE (another build of it, to
// compare two versions on the same machine).
std::string executable() {
    const char* other = std::getenv("MIREL_BENCH_EXECUTABLE");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(MIREL_EXECUTABLE);
}

double milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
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
    s.display.pressControlKey(s.display.lastWindow(), kKeysymO);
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
