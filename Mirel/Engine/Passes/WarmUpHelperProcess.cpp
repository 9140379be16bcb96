/*
 * Draws warm-up rehearsals in child processes, each joined to the parent by a socket pair. The
 * parent spawns a helper, waits for its ready byte, then sends a length and an encoded frame per
 * rehearsal and waits for one answer byte; the helper's loop mirrors this, so both sides must
 * change together. `stop` can end a helper while another thread waits for its answer, and `reap`
 * later collects the process. A process-wide pool starts helpers ahead, hands them out, and ends
 * those still untaken at a deadline.
 */
#include "Mirel/Engine/Passes/WarmUpHelperProcess.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <type_traits>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Support/PerformanceTrace.h"

extern char** environ;

namespace mirel::engine {

namespace {

// Plain values are sent as their bytes: helper and parent are the same executable.
class Writer {
public:
    template <typename T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const char*>(&v);
        out_.append(bytes, sizeof(T));
    }
    template <typename T>
    void values(const std::vector<T>& items) {
        // The count goes first, in a fixed width, so the reader knows how many items follow.
        value(static_cast<std::uint64_t>(items.size()));
        for (const T& item : items) {
            value(item);
        }
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads values back in the order `Writer` wrote them, and returns false instead of reading past
// the end. It only views the bytes, which must outlive it.
class Reader {
public:
    explicit Reader(std::string_view in) : in_(in) {}
    template <typename T>
    bool value(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // `at_` never passes the size, so this subtraction cannot wrap.
        if (in_.size() - at_ < sizeof(T)) {
            return false;
        }
        std::memcpy(&v, in_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    template <typename T>
    bool values(std::vector<T>& items) {
        std::uint64_t count = 0;
        // Dividing the bytes left avoids the overflow that multiplying a huge count could cause,
        // and bounds the resize below: with 100 bytes left and items of 8, a count above 12 is
        // refused.
        if (!value(count) || count > (in_.size() - at_) / sizeof(T)) {
            return false;
        }
        items.resize(count);
        for (T& item : items) {
            if (!value(item)) {
                return false;
            }
        }
        return true;
    }
    bool atEnd() const { return at_ == in_.size(); }

private:
    std::string_view in_;
    std::size_t at_ = 0;
};

// The pointers a rehearsal's scene carries from the parent mean nothing here.
void clearPointers(std::vector<SurfaceDraw>& surfaces) {
    for (SurfaceDraw& s : surfaces) {
        s.mesh = nullptr;
        for (SurfaceMap* map :
             {&s.material.baseColourMap, &s.material.metalnessMap, &s.material.roughnessMap,
              &s.material.occlusionMap, &s.material.normalMap, &s.material.emissionMap}) {
            map->texture = nullptr;
        }
    }
}

// A stream socket may accept only part of the data, so this loops until all is sent. MSG_NOSIGNAL
// turns writing to an ended process into an error; otherwise SIGPIPE could end the sender.
bool sendAll(int socket, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(socket, bytes, size, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the other end has closed. That counts as failure even when part of the data has
        // arrived.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The one-byte answers of a helper. `kFailed` stands both for a start that failed and for a
// rehearsal that was not drawn.
constexpr char kReady = 'R';
constexpr char kDrawn = 'D';
constexpr char kFailed = 'F';

// Being local to functions, this mutex and the path below are constructed on first use, whatever
// the order of static initialisation.
std::mutex& helperExecutableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& helperExecutable() {
    static std::optional<std::filesystem::path> executable;
    return executable;
}

// Whether `descriptor` is the local stream socket a parent hands its helper: a start by hand
// (a terminal, a file, nothing) ends before any context is made or cache written.
bool isParentSocket(int descriptor) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int type = 0;
    socklen_t typeLength = sizeof type;
    return ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX &&
           ::getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 &&
           type == SOCK_STREAM;
}

}  // namespace

// The order of these calls is the whole format, as nothing in the bytes names a field. A field
// added here must be read at the same place in `decodeRehearsal`. Pointers are written as they are
// and cleared on decoding.
std::string encodeRehearsal(const WarmUpFrame& r) {
    Writer w;
    w.value(r.scene.camera);
    w.values(r.scene.surfaces);
    w.values(r.scene.overlays);
    w.values(r.scene.lights);
    w.value(r.scene.environmentIntensity);
    w.value(r.scene.probe);
    w.value(r.scene.background);
    w.values(r.surfaceMaps);
    w.values(r.overlayMaps);
    w.value(r.environment);
    w.value(r.probe);
    w.value(r.background);
    w.value(r.request);
    w.value(r.passes);
    // The flag tells the reader whether the two prefilter values follow.
    w.value(r.prefilter.has_value());
    if (r.prefilter) {
        w.value(r.prefilter->first);
        w.value(r.prefilter->second);
    }
    return w.take();
}

std::optional<WarmUpFrame> decodeRehearsal(std::string_view bytes) {
    Reader in(bytes);
    WarmUpFrame r;
    bool prefiltered = false;
    if (!in.value(r.scene.camera) || !in.values(r.scene.surfaces) || !in.values(r.scene.overlays) ||
        !in.values(r.scene.lights) || !in.value(r.scene.environmentIntensity) ||
        !in.value(r.scene.probe) || !in.value(r.scene.background) || !in.values(r.surfaceMaps) ||
        !in.values(r.overlayMaps) || !in.value(r.environment) || !in.value(r.probe) ||
        !in.value(r.background) || !in.value(r.request) || !in.value(r.passes) ||
        !in.value(prefiltered)) {
        return std::nullopt;
    }
    if (prefiltered) {
        WarmUpEnvironment environment;
        EnvironmentPrefilter::Step step{};
        if (!in.value(environment) || !in.value(step)) {
            return std::nullopt;
        }
        r.prefilter = std::make_pair(environment, step);
    }
    // Bytes left over mean the two sides disagree about the layout, so the frame is refused as a
    // whole.
    if (!in.atEnd()) {
        return std::nullopt;
    }
    clearPointers(r.scene.surfaces);
    clearPointers(r.scene.overlays);
    // These addresses and the framebuffer belong to the parent, so they are dropped before
    // anything can draw with them. A new pointer in the scene's types must be cleared here too.
    r.scene.environment = nullptr;
    if (r.scene.probe) {
        r.scene.probe->environment = nullptr;
    }
    r.scene.background.texture = nullptr;
    r.request.targetFramebuffer = 0;
    r.request.changedPixels.reset();
    return r;
}

WarmUpHelperProcess::WarmUpHelperProcess(const std::filesystem::path& executable) {
    int sockets[2];
    // Close-on-exec keeps both ends out of other child processes. A helper holding a copy of
    // another's end would hide that one's death, because the stream would stay open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        throw EngineFailure("graphics_unavailable", "No socket for a warm-up helper.");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on descriptor 0 does not inherit close-on-exec, so the helper keeps just this
    // copy of its end.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 0);
    // What the helper prints to standard output is dropped and does not mix with the parent's.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const std::string program = executable.string();
    const std::string argument(kWarmUpHelperArgument);
    // The helper compares this id with its actual parent to notice that it was orphaned early.
    const std::string parent = std::to_string(::getpid());
    char* arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                         const_cast<char*>(parent.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
    // The parent now gives up its copy of the helper's end as well. While it stayed open, a
    // receive would not end when the helper dies.
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    if (spawned != 0) {
        ::close(sockets[0]);
        throw EngineFailure("graphics_unavailable", "A warm-up helper could not be started.");
    }
    pid_ = pid;
    socket_ = sockets[0];
    started_ = std::chrono::steady_clock::now();
}

// The kill comes first, so that `reap` does not wait for a helper still busy drawing.
WarmUpHelperProcess::~WarmUpHelperProcess() {
    stop();
    ::close(socket_);
    reap();
}

// Blocks without holding the mutex, so `stop` can run meanwhile. A broken stream marks the helper
// as ended for good, and later draws return false at once.
bool WarmUpHelperProcess::receive(char& answer) {
    if (!receiveAll(socket_, &answer, 1)) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        return false;
    }
    return true;
}

// Call this once, before the first `draw`: the ready byte is the first in the stream, and a `draw`
// that came earlier would take it for its own answer and return false.
bool WarmUpHelperProcess::waitUntilReady() {
    char answer = 0;
    const bool ready = isRunning() && receive(answer) && answer == kReady;
    // From the helper's start to its answer: its loading and its context.
    support::PerformanceTrace::span("warmup.helper.ready", started_,
                                    std::chrono::steady_clock::now() - started_);
    return ready;
}

// Blocks until the helper answers. A rehearsal the helper could not draw returns false but leaves
// it running; a broken socket ends its use.
bool WarmUpHelperProcess::draw(const WarmUpFrame& rehearsal) {
    if (!isRunning()) {
        return false;
    }
    const std::string bytes = encodeRehearsal(rehearsal);
    const std::uint64_t size = bytes.size();
    // Refused before a byte is sent, so the stream stays in step and the helper can take the next
    // rehearsal.
    if (size > kLargestEncodedRehearsal) {
        return false;
    }
    if (!sendAll(socket_, &size, sizeof size) || !sendAll(socket_, bytes.data(), bytes.size())) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        return false;
    }
    const support::PerformanceTraceSpan traced("warmup.helper.rehearsal");
    char answer = 0;
    return receive(answer) && answer == kDrawn;
}

// Reports the flag, not the process: a helper that died by itself counts as running until a send
// or receive fails.
bool WarmUpHelperProcess::isRunning() const {
    std::lock_guard lock(mutex_);
    return !ended_;
}

// Neither waits nor closes the socket. The helper's death closes its end, which wakes a thread
// blocked in `receive`.
void WarmUpHelperProcess::stop() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    // Only a helper not reaped yet is signalled, so the id cannot name another process.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

void WarmUpHelperProcess::reap() {
    pid_t pid = 0;
    {
        std::lock_guard lock(mutex_);
        // Taking the id under the lock before waiting means `stop` can no longer signal it once
        // the system may reuse it. It also makes a second call do nothing.
        pid = std::exchange(pid_, 0);
    }
    if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Matches the three arguments the constructor passes: program, marker and parent id.
bool isWarmUpHelperStart(int argc, char* argv[]) {
    return argc == 3 && argv[1] == kWarmUpHelperArgument;
}

// Returns 2 when the arguments are not a helper's, 1 when the parent is gone or descriptor 0 is
// not its socket, and otherwise the result of serving.
int runWarmUpHelper(int argc, char* argv[]) {
    if (!isWarmUpHelperStart(argc, argv)) {
        return 2;
    }
    // Ends with the parent; a parent gone before this was set has already made it an orphan.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (std::to_string(::getppid()) != argv[2] || !isParentSocket(0)) {
        return 1;
    }
    return serveWarmUpRehearsals(0);
}

// The helper's side of the exchange. It returns 0 once the parent closes the socket and 1 when
// `start` fails or a size is over the limit.
int serveWarmUpRehearsalsFrom(int socket, const std::function<bool()>& start,
                              const std::function<bool(const WarmUpFrame&)>& draw) {
    const char started = start() ? kReady : kFailed;
    if (!sendAll(socket, &started, 1) || started != kReady) {
        return 1;
    }
    for (;;) {
        std::uint64_t size = 0;
        if (!receiveAll(socket, &size, sizeof size)) {
            return 0;
        }
        // Checked before the allocation. The loop cannot go on after this, since the unread frame
        // would be taken for the next size.
        if (size > kLargestEncodedRehearsal) {
            return 1;
        }
        std::string bytes(size, '\0');
        if (!receiveAll(socket, bytes.data(), bytes.size())) {
            return 0;
        }
        const std::optional<WarmUpFrame> rehearsal = decodeRehearsal(bytes);
        // A frame that does not decode is answered like a failed drawing. Its bytes have all been
        // read, so the next size is still found in its place.
        const char answer = rehearsal && draw(*rehearsal) ? kDrawn : kFailed;
        if (!sendAll(socket, &answer, 1)) {
            return 0;
        }
    }
}

// One core is left to the parent: 8 cores give 7 helpers, 32 give the limit of 12. Together they
// may take a quarter of the available memory, but at least one is started even if that is too
// little.
int warmUpHelperCountFor(int cores, std::optional<std::uint64_t> availableBytes) {
    std::uint64_t count = static_cast<std::uint64_t>(std::clamp(cores - 1, 1, 12));
    if (availableBytes) {
        count = std::min(count, *availableBytes / 4 / kWarmUpHelperBytes);
    }
    return static_cast<int>(std::max<std::uint64_t>(count, 1));
}

int warmUpHelperCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // Counts the cores this process may run on, which can be fewer than the machine has. The
    // fallback may return 0, which the clamp turns into one helper.
    const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
    return warmUpHelperCountFor(cores, availableMemoryBytes());
}

// A line "MemAvailable: 8000000 kB" gives 8000000 * 1024 bytes. Without that entry the result is
// empty, and the cores alone decide the helper count.
std::optional<std::uint64_t> availableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> name >> kibibytes >> unit) {
        if (name == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    return std::nullopt;
}

namespace {

// The helpers started ahead of the first warm-up, and the thread that stops those left untaken.
class HelpersStartedAhead {
public:
    // Destroying a thread that is still joinable would terminate the program, so the reaper is
    // joined first.
    ~HelpersStartedAhead() { stop(); }

    // Does nothing while helpers of an earlier start are still waiting, even if they were started
    // from another executable.
    void start(const std::filesystem::path& executable, int count,
               std::chrono::steady_clock::duration unclaimedFor) {
        {
            std::lock_guard lock(mutex_);
            if (!waiting_.empty()) {
                return;
            }
        }
        // The thread of an earlier start has ended or is ending: none was left to stop.
        if (reaper_.joinable()) {
            // Joined without the lock, which the reaper itself needs to finish. It must be joined
            // before `reaper_` is assigned again below.
            reaper_.join();
        }
        std::lock_guard lock(mutex_);
        // Clears the flag of an earlier `stop`; otherwise the new reaper would end these helpers
        // at once.
        stopping_ = false;
        executable_ = executable;
        for (int i = 0; i < count; ++i) {
            try {
                waiting_.push_back(std::make_unique<WarmUpHelperProcess>(executable));
            } catch (const EngineFailure&) {
                // A warm-up starts the ones missing itself.
                break;
            }
        }
        if (!waiting_.empty()) {
            reaper_ = std::thread([this, deadline = std::chrono::steady_clock::now() +
                                                    unclaimedFor] { stopUntakenAt(deadline); });
        }
    }

    // Returns null when none is waiting or the executable differs. The helper's ready byte is
    // still unread, so the caller must call `waitUntilReady` before drawing.
    std::unique_ptr<WarmUpHelperProcess> take(const std::filesystem::path& executable) {
        std::unique_ptr<WarmUpHelperProcess> helper;
        {
            std::lock_guard lock(mutex_);
            if (waiting_.empty() || executable != executable_) {
                return nullptr;
            }
            helper = std::move(waiting_.back());
            waiting_.pop_back();
        }
        // Lets the reaper finish early once the last helper is taken.
        changed_.notify_all();
        return helper;
    }

    // Returns after the reaper has ended and collected the untaken helpers. Those already taken
    // belong to their callers and go on.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (reaper_.joinable()) {
            reaper_.join();
        }
    }

private:
    void stopUntakenAt(std::chrono::steady_clock::time_point deadline) {
        std::vector<std::unique_ptr<WarmUpHelperProcess>> untaken;
        {
            std::unique_lock lock(mutex_);
            // Wakes at the deadline, on `stop`, or when every helper has been taken; in the last
            // case nothing is left to end.
            changed_.wait_until(lock, deadline, [this] { return stopping_ || waiting_.empty(); });
            // Swapped out under the lock, so `take` cannot hand out a helper about to be killed,
            // and the slow part below runs without it.
            untaken.swap(waiting_);
        }
        // All are killed before the first is waited for, so they exit side by side and not one
        // after another.
        for (const auto& helper : untaken) {
            helper->stop();
        }
        // Each is reaped as it goes.
        untaken.clear();
    }

    // Guards the waiting helpers, their executable and the stop flag.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::filesystem::path executable_;
    std::vector<std::unique_ptr<WarmUpHelperProcess>> waiting_;
    bool stopping_ = false;
    std::thread reaper_;
};

// A local static, so its destructor ends helpers still waiting when the program exits normally.
HelpersStartedAhead& helpersStartedAhead() {
    static HelpersStartedAhead helpers;
    return helpers;
}

}  // namespace

void startWarmUpHelpersAhead(const std::filesystem::path& executable, int count,
                             std::chrono::steady_clock::duration unclaimedFor) {
    helpersStartedAhead().start(executable, count, unclaimedFor);
}

std::unique_ptr<WarmUpHelperProcess> takeWarmUpHelperStartedAhead(
    const std::filesystem::path& executable) {
    return helpersStartedAhead().take(executable);
}

void stopWarmUpHelpersStartedAhead() {
    helpersStartedAhead().stop();
}

void setWarmUpHelperExecutable(std::optional<std::filesystem::path> executable) {
    std::lock_guard lock(helperExecutableMutex());
    helperExecutable() = std::move(executable);
}

// Returns a copy made under the lock, so a later set does not change what the caller holds.
std::optional<std::filesystem::path> warmUpHelperExecutable() {
    std::lock_guard lock(helperExecutableMutex());
    return helperExecutable();
}

}  // namespace mirel::engine
