#pragma once

#include <xcb/xcb.h>

#include <sys/types.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BenchmarkProject.h"

// What the benchmarks that start the real executable share: the started process, a private X
// server that hears windows mapped and takes synthetic keys, and a desktop home of its own.
namespace mirel::bench {

using LaunchClock = std::chrono::steady_clock;

// A started process, ended (SIGTERM, then SIGKILL) and reaped when the value goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                 int outputDescriptor = -1);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { end(); }

    // Ends the process and waits for it, SIGKILL after two seconds of SIGTERM.
    void end();
    // Waits for the process to exit by itself, for at most `limit`.
    bool waitForExit(std::chrono::seconds limit);
    bool hasExited();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A private virtual X server (Xvfb, on the display it picks) and a connection that hears every
// window mapped on its root. With `withWindowManager` a light window manager (openbox) runs on it
// too when one is installed, framing each window as a desktop does.
class VirtualDisplay {
public:
    explicit VirtualDisplay(bool withWindowManager = false);
    ~VirtualDisplay();

    const std::string& name() const { return name_; }
    // Whether a window manager manages the display's windows.
    bool hasWindowManager() const { return windowManager_ != nullptr; }
    // Drops the events heard so far (windows of processes already ended).
    void forgetEvents();
    // The time at which a top-level window not in `known` is mapped, the window added to `known`;
    // nothing when none is within the limit.
    std::optional<LaunchClock::time_point> waitForNewWindow(std::set<xcb_window_t>& known);
    // The window `waitForNewWindow` found last: the application's own window (under a window
    // manager the one inside the frame that was mapped).
    xcb_window_t lastWindow() const { return lastWindow_; }
    // Gives `window` the keyboard focus and sends it the key of `keysym` with `modifiers` held
    // (a press and a release), as the keyboard would.
    void pressKey(xcb_window_t window, xcb_keysym_t keysym, std::uint16_t modifiers = 0);

private:
    // The application's window in the top-level `window`: itself, or under a window manager the
    // first window below it that its client named (WM_CLASS).
    xcb_window_t clientWindow(xcb_window_t window);
    bool hasProperty(xcb_window_t window, xcb_atom_t property);
    void startWindowManager();

    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t lastWindow_ = 0;
};

// A desktop home of its own: data, cache, config and runtime folders below a scratch folder.
class LaunchHome {
public:
    LaunchHome();

    const std::filesystem::path& root() const { return folder_.path(); }
    // The managed project library.
    std::filesystem::path library() const { return root() / "data" / "Mirel" / "Projects"; }
    // The environment of a start: this process's, with the home's folders, the display, English,
    // no account service and `extra` (NAME=value entries).
    std::vector<std::string> environment(const std::string& display,
                                         const std::vector<std::string>& extra = {}) const;

private:
    ScratchFolder folder_;
};

// The executable started: the build's own (`built`), or $MIREL_BENCH_EXECUTABLE (another build of
// it, to compare two versions on the same machine).
std::string launchedExecutable(const char* built);

double launchMilliseconds(LaunchClock::duration duration);

}  // namespace mirel::bench
