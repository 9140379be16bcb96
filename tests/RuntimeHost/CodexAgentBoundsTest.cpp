#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "Mirel/Agent/Runtime/ChildProcess.h"
#include "Mirel/RuntimeHost/CodexAgentBounds.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"
#include "RuntimeHost/RuntimeHostTestEnvironment.h"

namespace mirel::runtimehost {
namespace {

// The capability sets (CapInh … CapAmb of /proc/self/status) of a program the launcher starts,
// run by `shellPrefix` (empty, or a command that changes the user first).
std::map<std::string, std::string> capabilitiesInside(const std::string& shellPrefix) {
    const std::string command = "cd / && " + shellPrefix + " '" +
                                testing::RuntimeHostTestEnvironment::hostExecutable().string() +
                                "' " + CodexAgentBounds::kLauncherArgument +
                                " -- /bin/grep ^Cap /proc/self/status";
    std::map<std::string, std::string> sets;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return sets;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text(line);
        const auto colon = text.find(':');
        if (colon != std::string::npos) {
            const auto value = text.find_first_not_of(" \t", colon + 1);
            sets[text.substr(0, colon)] = text.substr(value, text.find('\n') - value);
        }
    }
    ::pclose(pipe);
    return sets;
}

void expectSets(const std::map<std::string, std::string>& sets, const std::string& value) {
    ASSERT_EQ(sets.size(), 5U);
    for (const auto& [name, set] : sets) {
        EXPECT_EQ(set, value) << name;
    }
}

// Nothing Codex starts inside its bounds holds a capability: an ordinary user's processes hold
// none at all, and root's only CAP_SETFCAP (which its own sandbox needs to map uid 0), with no
// other one coming back when uid 0 runs a program.
TEST(CodexAgentBoundsTest, WhatRunsInsideHoldsNoCapabilityButWhatRootsSandboxNeeds) {
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    constexpr const char* kOnlySetfcap = "0000000080000000";
    constexpr const char* kNone = "0000000000000000";
    if (::geteuid() != 0) {
        expectSets(capabilitiesInside(""), kNone);
        return;
    }
    expectSets(capabilitiesInside(""), kOnlySetfcap);
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "setpriv is missing: the ordinary user's case is not run.";
    }
    expectSets(capabilitiesInside("setpriv --reuid=65534 --regid=65534 --clear-groups"), kNone);
}

// What a program inside the bounds reaches of the person's desktop services: a session bus
// listening in the runtime folder, and the service addresses in the environment, none; the host's
// socket folder kept in the runtime folder, still, read-only.
TEST(CodexAgentBoundsTest, InsideOnlyTheKeptFolderOfTheRuntimeFolderAndNoDesktopServiceIsReached) {
    namespace fs = std::filesystem;
    if (!CodexAgentBounds::available()) {
        GTEST_SKIP() << "This system does not allow user namespaces.";
    }
    if (std::system("command -v dbus-daemon >/dev/null 2>&1 && command -v python3 >/dev/null "
                    "2>&1") != 0) {
        GTEST_SKIP() << "dbus-daemon or python3 is missing.";
    }
    char pattern[] = "/tmp/mirel-bounds-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path runtime = pattern;
    const fs::path hostFolder = runtime / "mirel" / "RuntimeHost";
    fs::create_directories(hostFolder);
    fs::create_directories(runtime / "systemd");

    // The session bus, ready once it prints its address.
    agent::ChildProcess::Launch busLaunch;
    busLaunch.executable = "/bin/sh";
    busLaunch.arguments = {"-c",
                           "exec dbus-daemon --session --nofork --print-address "
                           "--address=unix:path=" +
                               (runtime / "bus").string()};
    const auto bus = agent::ChildProcess::launch(busLaunch);
    std::string address;
    agent::WakeSignal never;
    while (address.find('\n') == std::string::npos) {
        std::string chunk;
        ASSERT_EQ(agent::ChildProcess::readChunk(bus->standardOutput(), never.fd(), chunk),
                  agent::ChildProcess::ReadResult::data);
        address += chunk;
    }
    address.pop_back();
    ASSERT_TRUE(fs::exists(runtime / "bus"));

    // The host's socket, listening in the kept folder.
    const fs::path hostSocket = hostFolder / "host.sock.relay";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un socketAddress{};
    socketAddress.sun_family = AF_UNIX;
    std::strncpy(socketAddress.sun_path, hostSocket.c_str(), sizeof socketAddress.sun_path - 1);
    ASSERT_EQ(
        ::bind(listener, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress),
        0);
    ASSERT_EQ(::listen(listener, 4), 0);

    agent::ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    launch.arguments = {
        "-c",
        "r=$XDG_RUNTIME_DIR\n"
        "test -e \"$r/bus\" && echo bus=reached || echo bus=gone\n"
        "test -e \"$r/systemd\" && echo systemd=reached || echo systemd=gone\n"
        "python3 -c 'import socket,sys; s=socket.socket(socket.AF_UNIX); s.connect(sys.argv[1])' "
        "\"$r/mirel/RuntimeHost/host.sock.relay\" && echo host=connected || echo host=refused\n"
        "touch \"$r/mirel/RuntimeHost/file\" 2>/dev/null && echo host-folder=writable || echo "
        "host-folder=read-only\n"
        "for name in DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY XAUTHORITY SSH_AUTH_SOCK "
        "GNOME_KEYRING_CONTROL SESSION_MANAGER DBUS_SYSTEM_BUS_ADDRESS HOME; do\n"
        "  printenv $name >/dev/null && echo $name=set || echo $name=unset\n"
        "done\n"};
    launch.workingDirectory = "/";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        launch.environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    launch.environment["XDG_RUNTIME_DIR"] = runtime.string();
    launch.environment["HOME"] = "/";
    launch.environment["DBUS_SESSION_BUS_ADDRESS"] = address;
    launch.environment["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=/run/dbus/system_bus_socket";
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "SSH_AUTH_SOCK",
                             "GNOME_KEYRING_CONTROL", "SESSION_MANAGER"}) {
        launch.environment[name] = (runtime / name).string();
    }
    const auto inside = agent::ChildProcess::launch(
        CodexAgentBounds::bounded(launch, testing::RuntimeHostTestEnvironment::hostExecutable(),
                                  {runtime / "mirel"}, {hostFolder}));
    std::string output;
    for (std::string chunk;
         agent::ChildProcess::readChunk(inside->standardOutput(), never.fd(), chunk) ==
         agent::ChildProcess::ReadResult::data;) {
        output += chunk;
    }
    EXPECT_EQ(inside->waitForExit(std::chrono::milliseconds(-1)), 0);
    std::map<std::string, std::string> seen;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        seen[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const std::map<std::string, std::string> expected{
        {"bus", "gone"},
        {"systemd", "gone"},
        {"host", "connected"},
        {"host-folder", "read-only"},
        {"DBUS_SESSION_BUS_ADDRESS", "unset"},
        {"DISPLAY", "unset"},
        {"WAYLAND_DISPLAY", "unset"},
        {"XAUTHORITY", "unset"},
        {"SSH_AUTH_SOCK", "unset"},
        {"GNOME_KEYRING_CONTROL", "unset"},
        {"SESSION_MANAGER", "unset"},
        {"DBUS_SYSTEM_BUS_ADDRESS", "set"},
        {"HOME", "set"},
    };
    EXPECT_EQ(seen, expected) << output;

    ::close(listener);
    bus->terminate();
    // Outside, the runtime folder is as it was.
    EXPECT_TRUE(fs::exists(runtime / "systemd"));
    EXPECT_FALSE(fs::exists(hostFolder / "file"));
    fs::remove_all(runtime);
}

// The person's service definitions that exist are read-only inside, and none is made; of the
// runtime folder only the host's socket folder is kept.
TEST(CodexAgentBoundsTest, ExistingUserServiceFoldersAreReadOnlyAndOnlyTheHostsFolderIsKept) {
    namespace fs = std::filesystem;
    testing::RuntimeHostTestEnvironment environment;
    environment.addProject("project_alpha");
    const fs::path data = environment.root() / "home" / "data";
    const fs::path config = environment.root() / "home" / "config";
    fs::create_directories(data / "dbus-1");
    fs::create_directories(config / "systemd");
    fs::create_directories(config / "autostart");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    auto locations = CodexRuntimeHostPolicy::defaultLocations();
    locations.hostExecutable = testing::RuntimeHostTestEnvironment::hostExecutable();
    locations.hostSocket = environment.socketPath();
    const auto configuration =
        CodexRuntimeHostPolicy::configuration(environment.bootstrap("project_alpha"), locations);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    const auto& readOnly = configuration.readOnlyFolders;
    const auto has = [&](const fs::path& folder) {
        return std::find(readOnly.begin(), readOnly.end(), folder) != readOnly.end();
    };
    EXPECT_TRUE(has(data / "dbus-1"));
    EXPECT_TRUE(has(config / "systemd"));
    EXPECT_TRUE(has(config / "autostart"));
    EXPECT_FALSE(has(data / "systemd"));
    EXPECT_FALSE(fs::exists(data / "systemd"));
    EXPECT_EQ(configuration.keptRuntimeFolders,
              std::vector<fs::path>{environment.socketPath().parent_path()});
}

// The number of a process the turn-end sweep stopped, once that process has ended and been
// reaped, may go to a process outside the namespace before the sweep's kill: that process is not
// hit. Here an unstoppable process (a vfork parent) holds the sweep for its bound, and meanwhile a
// stopped process is killed and its number given to another process (root sets the next PID).
TEST(CodexAgentBoundsTest, TheSweepHitsNoProcessThatTookTheNumberOfOneItStopped) {
    const auto stateOf = [](pid_t pid) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(file)), {});
        const auto close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return condition();
    };
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    // The launcher stand-in: Codex's process first, then, once it is recorded, the strays; it
    // reaps each child that ends.
    const pid_t launcher = ::fork();
    ASSERT_GE(launcher, 0);
    if (launcher == 0) {
        ::setpgid(0, 0);  // a group of its own, which the test ends at once
        const auto idle = [] {
            for (;;) {
                ::pause();
            }
        };
        pid_t children[3] = {::fork(), 0, 0};
        if (children[0] == 0) {
            idle();
        }
        char byte = 0;
        if (::write(ready[1], children, sizeof(pid_t)) != sizeof(pid_t) ||
            ::read(go[0], &byte, 1) != 1) {
            ::_exit(1);
        }
        children[1] = ::fork();
        if (children[1] == 0) {
            idle();
        }
        children[2] = ::fork();
        if (children[2] == 0) {
            if (::vfork() == 0) {
                idle();  // its parent waits, uninterruptibly, as long as it runs
            }
            ::_exit(0);
        }
        if (::write(ready[1], children + 1, sizeof(pid_t) * 2) != sizeof(pid_t) * 2) {
            ::_exit(1);
        }
        for (;;) {
            if (::waitpid(-1, nullptr, 0) < 0 && errno == ECHILD) {
                ::pause();
            }
        }
    }
    ::close(ready[1]);
    ::close(go[0]);
    // Everything started here ends with the test, whatever its outcome.
    pid_t codex = 0;
    pid_t other = -1;
    struct Ending {
        std::function<void()> run;
        ~Ending() { run(); }
    } ending{[&] {
        ::kill(-launcher, SIGKILL);
        ::waitpid(launcher, nullptr, 0);
        if (other > 0) {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
        }
        ::close(ready[0]);
        ::close(go[1]);
    }};
    ASSERT_EQ(::read(ready[0], &codex, sizeof codex), static_cast<ssize_t>(sizeof codex));
    CodexAgentBounds bounds(launcher, "/nonexistent/relay");
    bounds.recordCodexProcesses();
    const char byte = 0;
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
    pid_t strays[2];
    ASSERT_EQ(::read(ready[0], strays, sizeof strays), static_cast<ssize_t>(sizeof strays));
    const pid_t stray = strays[0];
    const pid_t unstoppable = strays[1];
    ASSERT_TRUE(waitFor([&] { return stateOf(unstoppable) == 'D'; }));
    auto sweep = std::async(std::launch::async, [&] { return bounds.endStrayProcesses(); });
    ASSERT_TRUE(waitFor([&] { return stateOf(stray) == 'T'; }));
    ::kill(stray, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return stateOf(stray) == '?'; }));
    for (int attempt = 0; attempt < 100 && other != stray; ++attempt) {
        if (other > 0) {
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
            other = -1;
        }
        std::ofstream next("/proc/sys/kernel/ns_last_pid");
        next << stray - 1;
        next.close();
        if (!next) {
            sweep.wait();
            GTEST_SKIP() << "Only root can choose the next process number.";
        }
        other = ::fork();
        if (other == 0) {
            for (;;) {
                ::pause();
            }
        }
    }
    if (other != stray) {
        // Processes started elsewhere on the machine kept taking the number first: the reuse
        // could not be arranged this time.
        sweep.wait();
        GTEST_SKIP() << "another program took the number first";
    }
    EXPECT_EQ(sweep.get(), 3U);  // the stray, the vfork parent and its child
    EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the process with the reused number ended";
    EXPECT_TRUE(waitFor([&] { return stateOf(unstoppable) == '?'; }));
}

}  // namespace
}  // namespace mirel::runtimehost
