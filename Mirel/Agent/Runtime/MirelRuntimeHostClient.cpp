#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <variant>

#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::agent {

using namespace std::chrono_literals;
using Code = ProjectConversationFailure::Code;

// One call's meeting point between the caller, the reply, the deadline and cancellation: the
// first `finish` wins and the caller sees exactly that outcome. Not file-local: the connection,
// declared in the header, holds the gates.
class RuntimeHostReplyGate {
public:
    using Outcome = std::variant<std::string, std::exception_ptr>;

    bool finish(Outcome outcome) {
        {
            std::lock_guard lock(mutex_);
            if (outcome_) {
                return false;
            }
            outcome_ = std::move(outcome);
        }
        condition_.notify_all();
        return true;
    }
    // The clock of the deadlines: it keeps counting while the machine is suspended, so a call
    // left waiting across a suspend ends once its time has passed, not that much later.
    static std::chrono::nanoseconds bootTime() {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }
    // Waits until an outcome or the deadline (on `bootTime`); false when the deadline passed
    // first. A condition variable can wait only on a clock that stops in suspend, so the wait is
    // cut into short slices, each checking the boot-time clock.
    bool waitUntil(std::chrono::nanoseconds deadline) {
        static constexpr std::chrono::milliseconds kSlice{500};
        std::unique_lock lock(mutex_);
        while (!outcome_) {
            const auto remaining = deadline - bootTime();
            if (remaining <= std::chrono::nanoseconds::zero()) {
                return false;
            }
            condition_.wait_for(lock, std::min<std::chrono::nanoseconds>(remaining, kSlice));
        }
        return true;
    }
    Outcome outcome() {
        std::lock_guard lock(mutex_);
        return *outcome_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    std::optional<Outcome> outcome_;
};

namespace {

ProjectConversationFailure defaultVerificationFailure() {
    return {Code::runtimeUnavailable, "The Mirel installation is incomplete.", false, true,
            "Reinstall Mirel and retry."};
}

}  // namespace

// One socket to the host with its reader thread, which hands every reply to the gate of its call.
class RuntimeHostConnection {
public:
    RuntimeHostConnection(int socket) : socket_(socket), wake_(::eventfd(0, EFD_CLOEXEC)) {
        reader_ = std::thread([this] { readLoop(); });
    }
    ~RuntimeHostConnection() {
        close();
        if (reader_.joinable()) {
            if (reader_.get_id() == std::this_thread::get_id()) {
                reader_.detach();
            } else {
                reader_.join();
            }
        }
        ::close(socket_);
        if (wake_ >= 0) {
            ::close(wake_);
        }
    }

    std::shared_ptr<RuntimeHostReplyGate> open(std::uint64_t& call) {
        auto gate = std::make_shared<RuntimeHostReplyGate>();
        std::lock_guard lock(mutex_);
        call = nextCall_++;
        if (closed_) {
            gate->finish(std::make_exception_ptr(MirelRuntimeHostClient::unavailableFailure()));
        } else {
            gates_[call] = gate;
        }
        return gate;
    }
    void forget(std::uint64_t call) {
        std::lock_guard lock(mutex_);
        gates_.erase(call);
    }
    bool write(std::uint64_t call, const std::string& payload) {
        std::lock_guard lock(writeMutex_);
        return writeRuntimeFrame(socket_, call, payload);
    }
    // Ends the connection: the host sees the peer go away; waiting calls fail as unavailable.
    void close() {
        std::map<std::uint64_t, std::shared_ptr<RuntimeHostReplyGate>> gates;
        {
            std::lock_guard lock(mutex_);
            if (closed_) {
                return;
            }
            closed_ = true;
            gates.swap(gates_);
        }
        ::shutdown(socket_, SHUT_RDWR);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
        for (auto& [call, gate] : gates) {
            gate->finish(std::make_exception_ptr(MirelRuntimeHostClient::unavailableFailure()));
        }
    }
    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }
    int socket() const { return socket_; }

private:
    void readLoop() {
        RuntimeFrameReader reader(socket_, wake_);
        RuntimeFrame frame;
        while (reader.read(frame) == RuntimeFrameReader::Status::frame) {
            std::shared_ptr<RuntimeHostReplyGate> gate;
            {
                std::lock_guard lock(mutex_);
                const auto found = gates_.find(frame.call);
                if (found != gates_.end()) {
                    gate = found->second;
                    gates_.erase(found);
                }
            }
            if (gate) {
                gate->finish(std::move(frame.payload));
            }
        }
        close();
    }

    int socket_;
    int wake_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    bool closed_ = false;
    std::uint64_t nextCall_ = 1;
    std::map<std::uint64_t, std::shared_ptr<RuntimeHostReplyGate>> gates_;
};

MirelRuntimeHostClient::MirelRuntimeHostClient() : MirelRuntimeHostClient(Options{}) {}

MirelRuntimeHostClient::MirelRuntimeHostClient(Options options) : options_(std::move(options)) {
    if (options_.socketPath.empty()) {
        options_.socketPath = defaultRuntimeHostSocketPath();
    }
    if (options_.hostExecutable.empty()) {
        options_.hostExecutable = runtimeHostExecutablePath(currentExecutablePath());
    }
    if (!options_.deadline) {
        options_.deadline = &MirelRuntimeHostClient::commandDeadline;
    }
    if (!options_.verificationFailure) {
        options_.verificationFailure = &defaultVerificationFailure;
    }
}

MirelRuntimeHostClient::~MirelRuntimeHostClient() {
    invalidate();
}

ProjectConversationFailure MirelRuntimeHostClient::addressHeldFailure() {
    return {Code::runtimeUnavailable, "Another program holds Mirel's agent address.", true, true,
            "Mirel will reconnect when it is free."};
}

ProjectConversationFailure MirelRuntimeHostClient::unavailableFailure() {
    return {Code::runtimeUnavailable, "Mirel could not connect to its local Runtime Host.", true,
            true, "Retry the Codex connection."};
}
ProjectConversationFailure MirelRuntimeHostClient::protocolFailure() {
    return {Code::runtimeProtocolError, "Mirel Runtime Host returned an invalid response.", true,
            true, "Restart Mirel and retry."};
}
ProjectConversationFailure MirelRuntimeHostClient::deadlineFailure() {
    return {Code::runtimeHostTimedOut, "Mirel Runtime Host did not respond in time.", false, false,
            "Reconnect Codex and inspect the project before retrying."};
}

std::chrono::milliseconds MirelRuntimeHostClient::commandDeadline(
    const MirelRuntimeHostCommand& command) {
    static constexpr std::chrono::seconds kDeadlines[] = {15s, 110s, 45s, 40s, 40s, 70s,
                                                          40s, 40s,  15s, 10s, 15s};
    return kDeadlines[command.index()];
}

bool MirelRuntimeHostClient::invalidatesOnCancellation(const MirelRuntimeHostCommand& command) {
    static constexpr bool kInvalidates[] = {false, true, true, false, false, true,
                                            true,  true, true, false, true};
    return kInvalidates[command.index()];
}

bool MirelRuntimeHostClient::hasConnection() const {
    std::lock_guard lock(mutex_);
    return connection_ != nullptr && !connection_->isClosed();
}

void MirelRuntimeHostClient::invalidate() {
    std::shared_ptr<RuntimeHostConnection> connection;
    {
        std::lock_guard lock(mutex_);
        connection.swap(connection_);
    }
    if (connection) {
        connection->close();
    }
}

std::uint64_t MirelRuntimeHostClient::connectionGeneration() const {
    std::lock_guard lock(mutex_);
    return connectionGeneration_;
}

void MirelRuntimeHostClient::dropConnection(
    const std::shared_ptr<RuntimeHostConnection>& connection) {
    {
        std::lock_guard lock(mutex_);
        if (connection_ == connection) {
            connection_.reset();
        }
    }
    connection->close();
}

namespace {

// Starts the host detached from this process: in a session of its own, with its standard streams
// on /dev/null, reaped by a thread of ours once it ends (or by init once we have). It is spawned,
// not forked: a fork of this many-threaded process runs the fork handlers in the child and may
// find a lock another thread held at that moment, and the child then never reaches exec. False
// when the host could not be started at all (no such executable, say).
bool launchHost(const std::filesystem::path& executable, const std::filesystem::path& socketPath,
                const std::vector<std::string>& extraArguments) {
    std::vector<std::string> arguments{executable.string(), "--socket", socketPath.string(),
                                       "--trusted-client", currentExecutablePath().string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return false;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int spawned =
        ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), ::environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || child <= 0) {
        return false;
    }
    try {
        std::thread([child] {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for it: the ended host stays a zombie until this process ends.
    }
    return true;
}

}  // namespace

std::shared_ptr<RuntimeHostConnection> MirelRuntimeHostClient::activeConnection() {
    std::lock_guard lock(mutex_);
    if (connection_ && !connection_->isClosed()) {
        return connection_;
    }
    connection_.reset();
    const auto giveUp = std::chrono::steady_clock::now() + 10s;
    // A host is launched when none answers, and again now and then while none does: one that
    // could not start beside a host leaving, or behind something else at the path, starts later.
    std::optional<std::chrono::steady_clock::time_point> launchedAt;
    const auto launchUnlessRecent = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (launchedAt && now - *launchedAt < 1s) {
            return;
        }
        std::error_code error;
        std::filesystem::create_directories(options_.socketPath.parent_path(), error);
        std::filesystem::permissions(options_.socketPath.parent_path(),
                                     std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
        if (!launchHost(options_.hostExecutable, options_.socketPath, options_.hostArguments)) {
            throw unavailableFailure();
        }
        launchedAt = now;
    };
    while (true) {
        const int socket = connectRuntimeSocket(options_.socketPath);
        if (socket < 0) {
            const int reason = errno;
            const bool noHost = reason == ENOENT || reason == ECONNREFUSED;
            // A listener whose queue is full: a host at its limit, or something else at the path
            // that never accepts, which a host launched here replaces. It is asked again.
            const bool queueFull = reason == EAGAIN || reason == EWOULDBLOCK;
            if ((!noHost && !queueFull) || (noHost && !options_.launchHostOnDemand) ||
                std::chrono::steady_clock::now() >= giveUp) {
                throw unavailableFailure();
            }
            if (options_.launchHostOnDemand) {
                launchUnlessRecent();
            }
            std::this_thread::sleep_for(20ms);
            continue;
        }
        if (isTrustedRuntimePeer(socket, {options_.hostExecutable})) {
            connection_ = std::make_shared<RuntimeHostConnection>(socket);
            ++connectionGeneration_;
            return connection_;
        }
        // A host that is ending (killed, or leaving when idle) can still take a connection before
        // its listening socket closes; its executable can no longer be read then. That host is
        // gone rather than foreign: connect again (to the next host, launched if need be).
        const std::optional<RuntimePeer> peer = runtimeSocketPeer(socket);
        ::close(socket);
        // Not the host this client starts: another program, not a broken installation.
        const bool foreign =
            peer && !peer->executable.empty() &&
            peer->executable.lexically_normal() != options_.hostExecutable.lexically_normal();
        if (std::chrono::steady_clock::now() >= giveUp) {
            throw foreign ? addressHeldFailure() : options_.verificationFailure();
        }
        if (peer && peer->uid == ::getuid() && peer->executable.empty()) {
            std::this_thread::sleep_for(20ms);
            continue;
        }
        // Something else listens at the path (a stale host of another build, or any process
        // of the user): never believed. A host of ours takes the path back (a running one
        // binds it again, a new one launched here replaces what stands there), so it is asked
        // again until the bound.
        if (!options_.launchHostOnDemand) {
            throw foreign ? addressHeldFailure() : options_.verificationFailure();
        }
        launchUnlessRecent();
        std::this_thread::sleep_for(50ms);
    }
}

std::string MirelRuntimeHostClient::send(const std::string& request,
                                         std::chrono::milliseconds deadline,
                                         bool invalidateOnCancellation, std::stop_token stop) {
    // A call cancelled before it is sent ends as one cancelled while waiting: a command that
    // invalidates on cancellation drops the connection (and with it the host's sessions).
    const auto cancelledBeforeSending = [&] {
        if (!stop.stop_requested()) {
            return;
        }
        if (invalidateOnCancellation) {
            invalidate();
        }
        throw support::OperationCancelled();
    };
    cancelledBeforeSending();
    // A host that ended since the last call leaves a connection that looks open until its reader
    // sees the end, yet no request crosses it. A request that could not be written never reached
    // a host: it goes once more, over a new connection (to the next host, launched if need be).
    std::shared_ptr<RuntimeHostConnection> connection;
    std::shared_ptr<RuntimeHostReplyGate> gate;
    std::uint64_t call = 0;
    bool written = false;
    for (int attempt = 0; attempt < 2 && !written; ++attempt) {
        if (connection) {
            connection->forget(call);
            dropConnection(connection);
        }
        connection = activeConnection();
        cancelledBeforeSending();
        gate = connection->open(call);
        written = !connection->isClosed() && connection->write(call, request);
    }
    if (!written) {
        if (gate->finish(std::make_exception_ptr(unavailableFailure()))) {
            dropConnection(connection);
        }
    } else {
        std::weak_ptr<RuntimeHostConnection> weakConnection = connection;
        std::stop_callback onCancel(stop, [&] {
            if (gate->finish(std::make_exception_ptr(support::OperationCancelled())) &&
                invalidateOnCancellation) {
                if (auto held = weakConnection.lock()) {
                    dropConnection(held);
                }
            }
        });
        if (!gate->waitUntil(RuntimeHostReplyGate::bootTime() + deadline)) {
            if (gate->finish(std::make_exception_ptr(deadlineFailure()))) {
                dropConnection(connection);
            }
        }
    }
    connection->forget(call);
    auto outcome = gate->outcome();
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*failure);
    }
    return std::get<std::string>(std::move(outcome));
}

MirelRuntimeHostPayload MirelRuntimeHostClient::perform(const MirelRuntimeHostCommand& command,
                                                        std::stop_token stop) {
    const MirelRuntimeHostRequest request{makeRuntimeRequestID(), command};
    const std::string bytes = encodeRuntimeRecord(request);
    const std::string reply = send(bytes, options_.deadline(command),
                                   invalidatesOnCancellation(command), std::move(stop));
    MirelRuntimeHostResponse response;
    try {
        response = decodeRuntimeRecordText<MirelRuntimeHostResponse>(reply);
    } catch (const std::exception&) {
        invalidate();
        throw protocolFailure();
    }
    if (response.id != request.id) {
        invalidate();
        throw protocolFailure();
    }
    if (response.failure) {
        throw *response.failure;
    }
    if (response.payload) {
        return *response.payload;
    }
    invalidate();
    throw protocolFailure();
}

}  // namespace mirel::agent
