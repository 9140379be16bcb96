#include "Mirel/RuntimeHost/CodexAgentBounds.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

#include "Mirel/RuntimeHost/CodexAgentNetworkProxy.h"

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

// `path`'s own mount becomes read-only (the mounts on its entries keep theirs); the flags the mount
// had that a namespace may not drop (nosuid, nodev, noexec, the atime ones) are kept, or the
// remount is refused.
void remountReadOnly(const char* path) {
    struct statvfs status {};
    if (::statvfs(path, &status) != 0) {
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
    if (::mount(nullptr, path, nullptr, flags, nullptr) != 0) {
        refuseBounds();
    }
}

void bindToItself(const char* path) {
    if (::mount(path, path, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        refuseBounds();
    }
}

// `path` (a folder or a file) becomes a read-only bind mount of itself.
void bindReadOnly(const char* path) {
    bindToItself(path);
    remountReadOnly(path);
}

// Nothing new can be made in `folder`, and none of its entries can be removed or renamed, while
// its folders and files stay as writable as they were: each is bound to itself first, then only
// the folder's own mount is made read-only. Symbolic links and other kinds of entry stay as they
// are (a link's target is not in the folder).
void sealFolder(const char* folder) {
    bindToItself(folder);
    DIR* listing = ::opendir(folder);
    if (listing == nullptr) {
        refuseBounds();
    }
    const std::string base = std::string(folder) + "/";
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = base + name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 ||
            !(S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
            continue;
        }
        bindToItself(path.c_str());
    }
    ::closedir(listing);
    remountReadOnly(folder);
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

// `root` becomes an empty private tmpfs mounted with `flags` and `options`, and each of `kept`
// that lies in it (and exists) is bound back from the folder it hid, with the flags its mount had
// (read-only stays); a kept folder inside another kept one comes back with it. One that is `root`
// itself is refused when `refuseWhole`, else left hidden.
void privateFolder(const fs::path& root, const std::vector<fs::path>& kept, bool refuseWhole,
                   unsigned long flags, const char* options) {
    std::vector<fs::path> relatives;
    for (const fs::path& folder : kept) {
        std::error_code error;
        const fs::path resolved = fs::weakly_canonical(folder, error);
        const fs::path relative = error ? fs::path() : resolved.lexically_relative(root);
        if (relative == "." && refuseWhole) {
            refuseBounds();
        }
        if (relative.empty() || relative == "." || *relative.begin() == "..") {
            continue;  // not hidden by the new folder
        }
        relatives.push_back(relative);
    }
    // In order, a folder comes before every folder inside it.
    std::sort(relatives.begin(), relatives.end());
    std::vector<std::pair<int, fs::path>> held;
    for (const fs::path& relative : relatives) {
        if (!held.empty()) {
            const fs::path inside = relative.lexically_relative(held.back().second);
            if (!inside.empty() && *inside.begin() != "..") {
                continue;
            }
        }
        const int handle = ::open((root / relative).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (handle >= 0) {
            held.emplace_back(handle, relative);
        }
    }
    if (::mount("tmpfs", root.c_str(), "tmpfs", flags, options) != 0) {
        refuseBounds();
    }
    for (const auto& [handle, relative] : held) {
        fs::path target = root;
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

// The folder `variable` names, resolved, when it names one.
std::optional<fs::path> namedFolder(const char* variable) {
    const char* value = std::getenv(variable);
    struct stat status {};
    if (value == nullptr || value[0] != '/' || ::stat(value, &status) != 0 ||
        !S_ISDIR(status.st_mode)) {
        return std::nullopt;
    }
    std::error_code error;
    fs::path resolved = fs::canonical(value, error);
    if (error) {
        refuseBounds();
    }
    return resolved;
}

// The runtime folder becomes an empty private tmpfs with only `kept` of it bound back. Skipped
// when XDG_RUNTIME_DIR names no folder.
void privateRuntimeFolder(const std::vector<fs::path>& kept) {
    if (const auto runtime = namedFolder("XDG_RUNTIME_DIR")) {
        privateFolder(*runtime, kept, true, MS_NOSUID | MS_NODEV | MS_NOEXEC,
                      "mode=0700,size=1m,nr_inodes=256");
    }
}

// The folders every user shares, where the sockets of terminal multiplexers and of the X server
// are, become private ones (empty, but for `kept`: the folders the launched program needs that
// lie in them). The folder TMPDIR names is made again empty when it lies in one.
void privateSharedFolders(const std::vector<fs::path>& kept) {
    const auto temporary = namedFolder("TMPDIR");
    for (const char* shared : {"/tmp", "/var/tmp"}) {
        std::error_code error;
        const fs::path root = fs::canonical(shared, error);
        if (error) {
            continue;  // none on this system
        }
        privateFolder(root, kept, false, MS_NOSUID | MS_NODEV, "mode=1777,size=25%");
        if (temporary) {
            const fs::path relative = temporary->lexically_relative(root);
            if (!relative.empty() && *relative.begin() != ".." && relative != ".") {
                fs::create_directories(*temporary, error);
            }
        }
    }
    // Debian's screen keeps its sockets in the system's runtime folder instead.
    struct stat status {};
    if (::stat("/run/screen", &status) == 0 && S_ISDIR(status.st_mode)) {
        privateFolder("/run/screen", {}, false, MS_NOSUID | MS_NODEV | MS_NOEXEC,
                      "mode=1777,size=64k,nr_inodes=64");
    }
}

// Forks the network proxy, which waits, outside every namespace, for the listening socket the
// launcher makes inside its network namespace. Returns the launcher's end of their channel.
int startNetworkProxy(std::vector<sockaddr_storage> allowed) {
    int channel[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        refuseBounds();
    }
    const pid_t launcher = ::getpid();
    const pid_t proxy = ::fork();
    if (proxy < 0) {
        refuseBounds();
    }
    if (proxy > 0) {
        ::close(channel[1]);
        return channel[0];
    }
    // Ends with the launcher; holds none of its files (Codex's pipes among them).
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != launcher) {
        ::_exit(0);
    }
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int standard = 0; standard <= 2; ++standard) {
        ::dup2(nothing, standard);
    }
    if (::dup2(channel[1], 3) != 3) {
        ::_exit(0);
    }
    ::syscall(SYS_close_range, 4U, ~0U, 0U);
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(3, &message, MSG_CMSG_CLOEXEC) != 1) {
        ::_exit(0);
    }
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
        ::_exit(0);
    }
    int listener = -1;
    std::memcpy(&listener, CMSG_DATA(header), sizeof listener);
    ::close(3);
    CodexAgentNetworkProxy::serve(listener, std::move(allowed));
}

// In the new network namespace: its loopback device up, a listener on 127.0.0.1 handed to the
// proxy outside, and every HTTP client inside told to use it. When loopback addresses of the
// outside are allowed (a model provider there), requests to loopback go through the proxy too;
// otherwise they stay inside, where the namespace's own listeners are.
void connectNetworkProxy(int channel, bool proxyLoopback) {
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq device{};
    std::strncpy(device.ifr_name, "lo", IFNAMSIZ - 1);
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &device) != 0) {
        refuseBounds();
    }
    device.ifr_flags = static_cast<short>(device.ifr_flags | IFF_UP | IFF_RUNNING);
    if (::ioctl(control, SIOCSIFFLAGS, &device) != 0) {
        refuseBounds();
    }
    ::close(control);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        refuseBounds();
    }
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char buffer[CMSG_SPACE(sizeof(int))]{};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = buffer;
    message.msg_controllen = sizeof buffer;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &listener, sizeof listener);
    if (::sendmsg(channel, &message, MSG_NOSIGNAL) != 1) {
        refuseBounds();
    }
    ::close(listener);
    ::close(channel);
    const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    for (const char* name :
         {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"}) {
        ::setenv(name, proxy.c_str(), 1);
    }
    for (const char* name : {"NO_PROXY", "no_proxy"}) {
        if (proxyLoopback) {
            ::unsetenv(name);
        } else {
            ::setenv(name, "localhost,127.0.0.1,::1", 1);
        }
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
    const std::vector<fs::path>& readOnlyPaths, const std::vector<fs::path>& keptRuntimeFolders,
    const std::vector<fs::path>& sealedFolders, const std::vector<std::string>& loopbackEndpoints) {
    agent::ChildProcess::Launch wrapped = launch;
    wrapped.executable = launcher;
    wrapped.arguments = {kLauncherArgument};
    for (const fs::path& path : readOnlyPaths) {
        wrapped.arguments.push_back("--read-only");
        wrapped.arguments.push_back(path.string());
    }
    for (const fs::path& folder : sealedFolders) {
        wrapped.arguments.push_back("--seal");
        wrapped.arguments.push_back(folder.string());
    }
    for (const std::string& endpoint : loopbackEndpoints) {
        wrapped.arguments.push_back("--allow-loopback");
        wrapped.arguments.push_back(endpoint);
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

CodexAgentBounds::Missing CodexAgentBounds::missing() {
    static const Missing measured = [] {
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
            ::_exit(!made ? 1 : ::unshare(CLONE_NEWNET) != 0 ? 2 : 0);
        }
        int status = 0;
        if (probe <= 0 || ::waitpid(probe, &status, 0) != probe || !WIFEXITED(status)) {
            return Missing::user;
        }
        return WEXITSTATUS(status) == 0   ? Missing::none
               : WEXITSTATUS(status) == 2 ? Missing::network
                                          : Missing::user;
    }();
    return measured;
}

int CodexAgentBounds::runLauncher(int argc, char** argv) {
    std::vector<const char*> readOnly;
    std::vector<const char*> sealed;
    std::vector<fs::path> keptRuntime;
    std::vector<std::string> loopback;
    int index = 1;
    for (; index < argc; ++index) {
        const bool valued = index + 1 < argc;
        if (std::strcmp(argv[index], "--read-only") == 0 && valued) {
            readOnly.push_back(argv[++index]);
        } else if (std::strcmp(argv[index], "--seal") == 0 && valued) {
            sealed.push_back(argv[++index]);
        } else if (std::strcmp(argv[index], "--keep-runtime") == 0 && valued) {
            keptRuntime.emplace_back(argv[++index]);
        } else if (std::strcmp(argv[index], "--allow-loopback") == 0 && valued) {
            loopback.emplace_back(argv[++index]);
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
    auto allowed = CodexAgentNetworkProxy::allowedEndpoints(loopback);
    if (!allowed) {
        return 2;
    }
    char workingDirectory[PATH_MAX];
    if (::getcwd(workingDirectory, sizeof workingDirectory) == nullptr) {
        refuseBounds();
    }
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    // Started before the namespaces, so it reaches the network the launcher leaves behind.
    const int proxyChannel = startNetworkProxy(std::move(*allowed));
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID | CLONE_NEWNET) != 0) {
        refuseBounds();
    }
    if (!writeWhole("/proc/self/setgroups", "deny") ||
        !writeWhole("/proc/self/uid_map",
                    std::to_string(user) + " " + std::to_string(user) + " 1\n") ||
        !writeWhole("/proc/self/gid_map",
                    std::to_string(group) + " " + std::to_string(group) + " 1\n")) {
        refuseBounds();
    }
    connectNetworkProxy(proxyChannel, !loopback.empty());
    // Nothing mounted here reaches the host's namespace, and nothing of it comes back in.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        refuseBounds();
    }
    for (const char* path : readOnly) {
        bindReadOnly(path);
    }
    for (const char* folder : sealed) {
        sealFolder(folder);
    }
    // After the read-only and sealed mounts, so a kept folder among them comes back as it is.
    std::vector<fs::path> needed(readOnly.begin(), readOnly.end());
    needed.insert(needed.end(), sealed.begin(), sealed.end());
    needed.insert(needed.end(), keptRuntime.begin(), keptRuntime.end());
    needed.emplace_back(workingDirectory);
    needed.push_back(fs::path(argv[index]).parent_path());
    for (const char* variable : {"HOME", "XDG_RUNTIME_DIR", "CODEX_HOME"}) {
        if (const auto folder = namedFolder(variable)) {
            needed.push_back(*folder);
        }
    }
    privateSharedFolders(needed);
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
