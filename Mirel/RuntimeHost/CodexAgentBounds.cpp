#include "Mirel/RuntimeHost/CodexAgentBounds.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace mirel::runtimehost {

namespace fs = std::filesystem;

namespace {

// The namespace cannot be made as it must be: Codex is not started (the host reads this status,
// and discards the launcher's error output, so nothing is printed).
[[noreturn]] void refuseBounds() {
    ::_exit(CodexAgentBounds::kUnavailableStatus);
}

bool writeWhole(const char* path, const std::string& text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    return written;
}

// `folder` becomes a read-only bind mount of itself; the flags the mount had that a namespace may
// not drop (nosuid, nodev, noexec, the atime ones) are kept, or the remount is refused.
void bindReadOnly(const char* folder) {
    if (::mount(folder, folder, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        refuseBounds();
    }
    struct statvfs status {};
    if (::statvfs(folder, &status) != 0) {
        refuseBounds();
    }
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [has, keep] : kept) {
        if (status.f_flag & has) {
            flags |= keep;
        }
    }
    if (::mount(nullptr, folder, nullptr, flags, nullptr) != 0) {
        refuseBounds();
    }
}

// No capability is left, and none comes back with an exec (uid 0 inside included). Only for root
// does CAP_SETFCAP stay, ambient: a process without it may not map uid 0 into a user namespace it
// makes, and Codex's own sandbox does when the user is root; it grants no mount. An ordinary
// user's namespaces never map uid 0, so for them it goes with the rest.
void dropCapabilities(bool root) {
    for (int capability = 0; capability <= 63; ++capability) {
        if (!root || capability != CAP_SETFCAP) {
            ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
        }
    }
    if (::prctl(PR_SET_SECUREBITS,
                SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_NO_SETUID_FIXUP |
                    SECBIT_NO_SETUID_FIXUP_LOCKED | SECBIT_KEEP_CAPS_LOCKED,
                0, 0, 0) != 0) {
        refuseBounds();
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    const std::uint32_t kept = root ? 1U << CAP_SETFCAP : 0U;
    data[0] = {kept, kept, kept};
    if (::syscall(SYS_capset, &header, data) != 0) {
        refuseBounds();
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (root && ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_SETFCAP, 0, 0) != 0) {
        refuseBounds();
    }
}

// The runtime folder becomes an empty private tmpfs, and each of `kept` that lies in it (and
// exists) is bound back from the folder it hid, with the flags its mount had (read-only stays).
// Skipped when XDG_RUNTIME_DIR names no folder.
void privateRuntimeFolder(const std::vector<const char*>& kept) {
    const char* variable = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (variable == nullptr || variable[0] != '/' || ::stat(variable, &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        return;
    }
    std::error_code error;
    const fs::path runtime = fs::canonical(variable, error);
    if (error) {
        refuseBounds();
    }
    std::vector<std::pair<int, fs::path>> held;
    for (const char* folder : kept) {
        const fs::path resolved = fs::weakly_canonical(folder, error);
        const fs::path relative = error ? fs::path() : resolved.lexically_relative(runtime);
        if (relative == ".") {
            refuseBounds();  // the whole runtime folder would be kept
        }
        if (relative.empty() || *relative.begin() == "..") {
            continue;  // not hidden by the new folder
        }
        const int handle = ::open(resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (handle >= 0) {
            held.emplace_back(handle, relative);
        }
    }
    if (::mount("tmpfs", runtime.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                "mode=0700,size=1m,nr_inodes=256") != 0) {
        refuseBounds();
    }
    for (const auto& [handle, relative] : held) {
        fs::path target = runtime;
        for (const fs::path& part : relative) {
            target /= part;
            if (::mkdir(target.c_str(), 0700) != 0 && errno != EEXIST) {
                refuseBounds();
            }
        }
        const std::string source = "/proc/self/fd/" + std::to_string(handle);
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            refuseBounds();
        }
        ::close(handle);
    }
}

void ignoreSignal(int) {}

// The signals the launcher and the init pass on, and the child's end, all taken with sigwaitinfo.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
        sigaddset(&set, signal);
        struct sigaction action {};
        action.sa_handler = ignoreSignal;
        ::sigaction(signal, &action, nullptr);
    }
    return set;
}

int exitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for `child`, passing on the signals that come (reaping every other child on the way, as
// the namespace's init must). Returns the child's exit status.
int superviseChild(pid_t child, const sigset_t& watched) {
    for (;;) {
        siginfo_t info{};
        if (::sigwaitinfo(&watched, &info) < 0) {
            continue;
        }
        if (info.si_signo != SIGCHLD) {
            ::kill(child, info.si_signo);
            continue;
        }
        int status = 0;
        for (pid_t ended = ::waitpid(-1, &status, WNOHANG); ended > 0;
             ended = ::waitpid(-1, &status, WNOHANG)) {
            if (ended == child) {
                return exitStatus(status);
            }
        }
    }
}

struct ProcessStat {
    pid_t parent = 0;
    unsigned long long startTime = 0;
    bool ended = false;    // a zombie, or dead
    bool stopped = false;  // held by a stop signal (or a tracer): it runs no further
};

// Read with the system calls, not a stream: a process that ends while its file is read fails the
// read (ESRCH), which a file stream reports by throwing, and the host would end with the process.
std::optional<ProcessStat> readProcessStat(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return std::nullopt;
    }
    // The whole line is far shorter: a name of at most 64 bytes and 52 numbers.
    char text[1024];
    std::size_t length = 0;
    for (;;) {
        const ssize_t read = ::read(file, text + length, sizeof text - 1 - length);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            ::close(file);
            if (read < 0) {
                return std::nullopt;
            }
            break;
        }
        length += static_cast<std::size_t>(read);
        if (length == sizeof text - 1) {
            ::close(file);
            break;
        }
    }
    text[length] = '\0';
    const char* close = std::strrchr(text, ')');
    if (close == nullptr || close[1] != ' ') {
        return std::nullopt;
    }
    // After the name: state (3), ppid (4), …, starttime (22).
    const char* field = close + 2;
    ProcessStat stat;
    for (int index = 3; index <= 22; ++index) {
        while (*field == ' ') {
            ++field;
        }
        if (*field == '\0') {
            return std::nullopt;
        }
        if (index == 3) {
            stat.ended = *field == 'Z' || *field == 'X';
            stat.stopped = *field == 'T' || *field == 't';
        } else if (index == 4) {
            stat.parent = static_cast<pid_t>(std::strtol(field, nullptr, 10));
        } else if (index == 22) {
            stat.startTime = std::strtoull(field, nullptr, 10);
            return stat;
        }
        while (*field != ' ' && *field != '\0') {
            ++field;
        }
    }
    return std::nullopt;
}

// Sends `signal` to the process that started at `startTime` under `pid`, and to no other: through
// a pidfd, taken before the start time is checked, so a process that took the PID meanwhile (a
// stopped one ended, and was reaped) is never hit. Without pidfds, the check comes just before.
void signalProcess(pid_t pid, unsigned long long startTime, int signal) {
    // By number: this C library's declarations of both calls lack C linkage.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0 && errno == ESRCH) {
        return;
    }
    const auto stat = readProcessStat(pid);
    if (stat && stat->startTime == startTime) {
        if (handle >= 0) {
            ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0);
        } else {
            ::kill(pid, signal);
        }
    }
    if (handle >= 0) {
        ::close(handle);
    }
}

}  // namespace

agent::ChildProcess::Launch CodexAgentBounds::bounded(
    const agent::ChildProcess::Launch& launch, const fs::path& launcher,
    const std::vector<fs::path>& readOnlyFolders, const std::vector<fs::path>& keptRuntimeFolders) {
    agent::ChildProcess::Launch wrapped = launch;
    wrapped.executable = launcher;
    wrapped.arguments = {kLauncherArgument};
    for (const fs::path& folder : readOnlyFolders) {
        wrapped.arguments.push_back("--read-only");
        wrapped.arguments.push_back(folder.string());
    }
    for (const fs::path& folder : keptRuntimeFolders) {
        wrapped.arguments.push_back("--keep-runtime");
        wrapped.arguments.push_back(folder.string());
    }
    // The person's desktop services, each able to start a program outside the bounds (the system
    // bus starts none of the person's, so it stays).
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                             "SSH_AUTH_SOCK", "GNOME_KEYRING_CONTROL", "SESSION_MANAGER"}) {
        wrapped.environment.erase(name);
    }
    wrapped.arguments.push_back("--");
    wrapped.arguments.push_back(launch.executable.string());
    wrapped.arguments.insert(wrapped.arguments.end(), launch.arguments.begin(),
                             launch.arguments.end());
    return wrapped;
}

bool CodexAgentBounds::available() {
    static const bool measured = [] {
        // Built before the fork: the child of a threaded process allocates nothing.
        const std::string users =
            std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
        const std::string groups =
            std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
        const std::string deny = "deny";
        const pid_t probe = ::fork();
        if (probe == 0) {
            const bool made = ::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) == 0 &&
                              writeWhole("/proc/self/setgroups", deny) &&
                              writeWhole("/proc/self/uid_map", users) &&
                              writeWhole("/proc/self/gid_map", groups);
            ::_exit(made ? 0 : 1);
        }
        int status = 0;
        return probe > 0 && ::waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return measured;
}

int CodexAgentBounds::runLauncher(int argc, char** argv) {
    std::vector<const char*> readOnly;
    std::vector<const char*> keptRuntime;
    int index = 1;
    for (; index < argc; ++index) {
        if (std::strcmp(argv[index], "--read-only") == 0 && index + 1 < argc) {
            readOnly.push_back(argv[++index]);
        } else if (std::strcmp(argv[index], "--keep-runtime") == 0 && index + 1 < argc) {
            keptRuntime.push_back(argv[++index]);
        } else if (std::strcmp(argv[index], "--") == 0) {
            ++index;
            break;
        } else {
            return 2;
        }
    }
    if (index >= argc) {
        return 2;
    }
    char workingDirectory[PATH_MAX];
    if (::getcwd(workingDirectory, sizeof workingDirectory) == nullptr) {
        refuseBounds();
    }
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) != 0) {
        refuseBounds();
    }
    if (!writeWhole("/proc/self/setgroups", "deny") ||
        !writeWhole("/proc/self/uid_map",
                    std::to_string(user) + " " + std::to_string(user) + " 1\n") ||
        !writeWhole("/proc/self/gid_map",
                    std::to_string(group) + " " + std::to_string(group) + " 1\n")) {
        refuseBounds();
    }
    // Nothing mounted here reaches the host's namespace, and nothing of it comes back in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        refuseBounds();
    }
    for (const char* folder : readOnly) {
        bindReadOnly(folder);
    }
    // After the read-only mounts, so a kept folder among them is bound back read-only.
    privateRuntimeFolder(keptRuntime);
    const sigset_t watched = watchedSignals();
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);
    const pid_t init = ::fork();
    if (init < 0) {
        refuseBounds();
    }
    if (init == 0) {
        // The namespace's init: it ends when the launcher does, and the namespace with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        // Only this namespace's processes are visible, so none outside lends its root or cwd.
        if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
            refuseBounds();
        }
        // Entered again, so the working folder is seen through the read-only mounts.
        if (::chdir(workingDirectory) != 0) {
            refuseBounds();
        }
        dropCapabilities(user == 0);
        const pid_t child = ::fork();
        if (child < 0) {
            refuseBounds();
        }
        if (child == 0) {
            ::sigprocmask(SIG_UNBLOCK, &watched, nullptr);
            for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
                ::signal(signal, SIG_DFL);
            }
            ::execv(argv[index], argv + index);
            ::_exit(127);
        }
        ::_exit(superviseChild(child, watched));
    }
    // Ended at once: nothing of this process's state is worth an exit handler's run (a leak
    // checker's included, which cannot work across the namespaces).
    ::_exit(superviseChild(init, watched));
}

CodexAgentBounds::CodexAgentBounds(pid_t launcherPID, fs::path relayExecutable)
    : launcherPID_(launcherPID), relayExecutable_([&] {
          std::error_code error;
          const auto resolved = fs::weakly_canonical(relayExecutable, error);
          return error ? relayExecutable : resolved;
      }()) {
    if (const auto stat = readProcessStat(launcherPID)) {
        launcherStart_ = stat->startTime;
    }
}

std::vector<CodexAgentBounds::Member> CodexAgentBounds::members() const {
    std::map<pid_t, ProcessStat> processes;
    if (DIR* folder = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(folder)) {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end != '\0') {
                continue;
            }
            if (const auto stat = readProcessStat(static_cast<pid_t>(pid))) {
                processes[static_cast<pid_t>(pid)] = *stat;
            }
        }
        ::closedir(folder);
    }
    // A launcher gone (and its PID perhaps another process's now) has no namespace left: its init
    // died with it, and everything inside with the init.
    const auto launcher = processes.find(launcherPID_);
    if (launcher == processes.end() || launcher->second.startTime != launcherStart_ ||
        launcher->second.ended) {
        return {};
    }
    // Every process whose line of parents reaches the launcher: orphans of the namespace are
    // re-parented to its init, and those of a namespace made inside to that one's init, so a
    // detached job is among them.
    std::map<pid_t, bool> inside;
    const auto isInside = [&](pid_t pid) {
        std::vector<pid_t> line;
        bool reached = false;
        for (pid_t current = pid; current > 0 && line.size() < processes.size() + 1;) {
            if (const auto known = inside.find(current); known != inside.end()) {
                reached = known->second;
                break;
            }
            const auto found = processes.find(current);
            if (found == processes.end()) {
                break;
            }
            if (found->second.parent == launcherPID_) {
                reached = true;
                line.push_back(current);
                break;
            }
            line.push_back(current);
            current = found->second.parent;
        }
        for (const pid_t seen : line) {
            inside[seen] = reached;
        }
        return reached;
    };
    std::vector<Member> found;
    for (const auto& [pid, stat] : processes) {
        if (isInside(pid)) {
            found.push_back({{pid, stat.startTime}, stat.parent});
        }
    }
    return found;
}

void CodexAgentBounds::recordCodexProcesses() {
    std::lock_guard lock(mutex_);
    for (const Member& member : members()) {
        codexProcesses_.insert(member.identity);
    }
}

std::size_t CodexAgentBounds::endStrayProcesses() {
    std::lock_guard lock(mutex_);
    if (codexProcesses_.empty()) {
        return 0;
    }
    std::set<ProcessIdentity> stopped;
    std::set<ProcessIdentity> held;  // of `stopped`, those seen stopped or ended since
    // A stop takes effect only when its process next runs: one signalled inside fork() may bring
    // out a child after the next scan. So each round waits until every process it signalled is
    // seen stopped (or ended) before scanning again; a scan then finding no new process finds
    // every process there is. A process that stays unstoppable (in an uninterruptible wait)
    // cannot fork either, so the wait is bounded.
    const auto freezeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; round < 100; ++round) {
        const auto now = members();
        std::set<pid_t> codex;
        for (const Member& member : now) {
            if (codexProcesses_.count(member.identity)) {
                codex.insert(member.identity.first);
            }
        }
        bool fresh = false;
        for (const Member& member : now) {
            if (codex.count(member.identity.first) || stopped.count(member.identity)) {
                continue;
            }
            std::error_code error;
            const auto executable =
                fs::read_symlink("/proc/" + std::to_string(member.identity.first) + "/exe", error);
            if (codex.count(member.parent) && !error && executable == relayExecutable_) {
                continue;  // a relay Codex started: the helper's way to the host
            }
            signalProcess(member.identity.first, member.identity.second, SIGSTOP);
            stopped.insert(member.identity);
            fresh = true;
        }
        if (!fresh) {
            break;
        }
        for (const ProcessIdentity& process : stopped) {
            while (!held.count(process) && std::chrono::steady_clock::now() < freezeDeadline) {
                const auto stat = readProcessStat(process.first);
                if (!stat || stat->startTime != process.second || stat->ended || stat->stopped) {
                    held.insert(process);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
    for (const ProcessIdentity& process : stopped) {
        signalProcess(process.first, process.second, SIGKILL);
    }
    // Gone before the end is passed on, with every file it held released (a zombie holds none);
    // a kill takes effect within milliseconds, so two seconds bound a stuck exit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (const ProcessIdentity& process : stopped) {
        while (std::chrono::steady_clock::now() < deadline) {
            const auto stat = readProcessStat(process.first);
            if (!stat || stat->startTime != process.second || stat->ended) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return stopped.size();
}

}  // namespace mirel::runtimehost
