#include "Mirel/RuntimeHost/MirelRuntimeHostService.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/AgentTool/AgentTurnQuery.h"
#include "Mirel/RuntimeHost/CodexHelperRelay.h"
#include "Mirel/RuntimeHost/CodexTurnLiveness.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::runtimehost {

using namespace agent;
using Code = ProjectConversationFailure::Code;
namespace fs = std::filesystem;

namespace {

// A listening socket at `path` (whatever stood there removed first), its file's identity in
// `identity`; -1 when it cannot be set up.
int bindRuntimeListener(const fs::path& path, struct stat& identity) {
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (listener < 0 || text.size() >= sizeof address.sun_path) {
        if (listener >= 0) {
            ::close(listener);
        }
        return -1;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const mode_t previous = ::umask(0077);
    const int bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(listener, 64) != 0 || ::lstat(text.c_str(), &identity) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// Whether `path` still names the socket file this host bound.
bool pathNamesListener(const fs::path& path, const struct stat& identity) {
    struct stat now {};
    return ::lstat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
           now.st_dev == identity.st_dev && now.st_ino == identity.st_ino;
}

constexpr std::size_t kMaximumRequestsInFlight = 64;
constexpr int kMaximumTurnQueriesInFlight = 32;
std::atomic<int> turnQueriesInFlight = 0;

// Answers the one question of a `mirel` helper connection (see AgentTurnQuery.h) from the table
// of live turns alone, so the answer never waits for a project lock; a question that does not
// come within the bound is not answered. Closes the socket.
void answerTurnQuery(int socket) {
    const int deadline = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const auto bound =
        std::chrono::duration_cast<std::chrono::nanoseconds>(agenttool::kTurnQueryTimeout);
    itimerspec expiry{};
    expiry.it_value.tv_sec = static_cast<time_t>(bound.count() / 1'000'000'000);
    expiry.it_value.tv_nsec = static_cast<long>(bound.count() % 1'000'000'000);
    const timeval sendBound{static_cast<time_t>(bound.count() / 1'000'000'000), 0};
    if (deadline >= 0 && ::timerfd_settime(deadline, 0, &expiry, nullptr) == 0 &&
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendBound, sizeof sendBound) == 0) {
        RuntimeFrameReader reader(socket, deadline, agenttool::kMaximumTurnQueryBytes);
        RuntimeFrame frame;
        if (reader.read(frame) == RuntimeFrameReader::Status::frame) {
            writeRuntimeFrame(socket, frame.call,
                              CodexTurnLiveness::shared().answer(frame.payload));
        }
    }
    if (deadline >= 0) {
        ::close(deadline);
    }
    ::close(socket);
}

CodexRuntimeHostPolicy::Locations servingSocket(CodexRuntimeHostPolicy::Locations locations,
                                                const fs::path& socketPath) {
    locations.hostSocket = socketPath;
    return locations;
}

ProjectConversationFailure failureFor(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectConversationFailure& failure) {
        return failure;
    } catch (const support::OperationCancelled&) {
        return {Code::cancelled, "The Runtime Host request was cancelled.", true, true,
                "Retry when ready."};
    } catch (...) {
        return {Code::internalError, "Mirel Runtime Host could not complete the request.", true,
                false, "Restart Mirel and retry."};
    }
}

}  // namespace

std::string MirelRuntimeHostService::respond(CodexRuntimeHostCore& core, const std::string& ownerID,
                                             std::string_view bytes, std::stop_token stop) {
    MirelRuntimeHostResponse response;
    std::optional<MirelRuntimeHostRequest> request;
    try {
        request = decodeRuntimeRecordText<MirelRuntimeHostRequest>(bytes);
    } catch (...) {
        response = {kInvalidRequestID, std::nullopt, failureFor(std::current_exception())};
    }
    if (request) {
        try {
            response = {request->id, core.handle(request->command, ownerID, stop), std::nullopt};
        } catch (...) {
            response = {request->id, std::nullopt, failureFor(std::current_exception())};
        }
    }
    try {
        return encodeRuntimeRecord(response);
    } catch (...) {
        return {};
    }
}

// One accepted connection: its reader, its requests in flight and its owner identifier.
class MirelRuntimeHostService::Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(int socket, CodexRuntimeHostCore& core)
        : socket_(socket), core_(core), ownerID_(support::makeLowercaseUUIDString()) {}
    ~Connection() { ::close(socket_); }

    void serve() {
        RuntimeFrameReader reader(socket_, -1);
        RuntimeFrame frame;
        while (reader.read(frame) == RuntimeFrameReader::Status::frame) {
            if (inFlight_.fetch_add(1) >= kMaximumRequestsInFlight) {
                inFlight_.fetch_sub(1);
                const MirelRuntimeHostResponse busy{
                    kInvalidRequestID, std::nullopt,
                    ProjectConversationFailure(Code::internalError,
                                               "Mirel Runtime Host could not complete the request.",
                                               true, false, "Restart Mirel and retry.")};
                write(frame.call, encodeRuntimeRecord(busy));
                continue;
            }
            std::thread([self = shared_from_this(), call = frame.call,
                         payload = std::move(frame.payload)] {
                const std::string reply =
                    respond(self->core_, self->ownerID_, payload, self->stop_.get_token());
                self->write(call, reply);
                self->inFlight_.fetch_sub(1);
                self->inFlight_.notify_all();
            }).detach();
        }
        stop_.request_stop();
        ::shutdown(socket_, SHUT_RDWR);
        core_.connectionInvalidated(ownerID_);
        // The host may end once no connection is left: it must not free the core under a
        // request of this connection that is still running.
        for (std::size_t running = inFlight_.load(); running != 0; running = inFlight_.load()) {
            inFlight_.wait(running);
        }
    }

private:
    void write(std::uint64_t call, const std::string& payload) {
        std::lock_guard lock(writeMutex_);
        writeRuntimeFrame(socket_, call, payload);
    }

    int socket_;
    CodexRuntimeHostCore& core_;
    const std::string ownerID_;
    std::mutex writeMutex_;
    std::atomic<std::size_t> inFlight_ = 0;
    std::stop_source stop_;
};

MirelRuntimeHostService::MirelRuntimeHostService(Options options)
    : options_(std::move(options)),
      core_(std::make_unique<CodexRuntimeHostCore>(
          servingSocket(options_.locations, options_.socketPath))) {}

MirelRuntimeHostService::~MirelRuntimeHostService() = default;

int MirelRuntimeHostService::run() {
    const fs::path folder = options_.socketPath.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    // One host per socket: the lock is held for the host's whole life.
    const fs::path lockPath = options_.socketPath.string() + ".lock";
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) {
        return 1;
    }
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock);
        return 0;
    }
    // This host holds the lock, so whatever else stands at the path is no host of ours: it is
    // replaced by this host's listener.
    struct stat bound {};
    int listener = bindRuntimeListener(options_.socketPath, bound);
    if (listener < 0) {
        return 1;
    }
    // Where the relays of the helpers Codex starts hand over their standard streams.
    const fs::path relayPath = CodexHelperRelay::socketPath(options_.socketPath);
    struct stat relayBound {};
    int relayListener = bindRuntimeListener(relayPath, relayBound);
    if (relayListener < 0) {
        ::close(listener);
        return 1;
    }

    const fs::path agentToolExecutable =
        options_.locations.hostExecutable.parent_path() / kAgentToolExecutableName;
    std::atomic<int> connections = 0;
    auto idleSince = std::chrono::steady_clock::now();
    bool served = false;
    for (;;) {
        // Another process of the user may take the path (remove it and listen there): then no
        // client and no helper reaches this host any more, so it binds the path again.
        if (!pathNamesListener(options_.socketPath, bound)) {
            struct stat rebound {};
            const int replacement = bindRuntimeListener(options_.socketPath, rebound);
            if (replacement >= 0) {
                ::close(listener);
                listener = replacement;
                bound = rebound;
            }
        }
        if (!pathNamesListener(relayPath, relayBound)) {
            struct stat rebound {};
            const int replacement = bindRuntimeListener(relayPath, rebound);
            if (replacement >= 0) {
                ::close(relayListener);
                relayListener = replacement;
                relayBound = rebound;
            }
        }
        pollfd fds[2]{{listener, POLLIN, 0}, {relayListener, POLLIN, 0}};
        const int ready = ::poll(fds, 2, 200);
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            const int socket = ::accept4(relayListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket >= 0 && isTrustedRuntimePeer(socket, {agentToolExecutable})) {
                std::thread([socket] { CodexHelperRelay::shared().serve(socket); }).detach();
            } else if (socket >= 0) {
                ::close(socket);
            }
        }
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            const int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0) {
                continue;
            }
            if (!isTrustedRuntimePeer(socket, options_.trustedClients)) {
                // The `mirel` helper beside this host, of this user, asks whether a turn is live;
                // it keeps no host alive. Anyone else is refused silently.
                if (!isTrustedRuntimePeer(socket, {agentToolExecutable})) {
                    ::close(socket);
                } else if (turnQueriesInFlight.fetch_add(1) >= kMaximumTurnQueriesInFlight) {
                    turnQueriesInFlight.fetch_sub(1);
                    ::close(socket);  // unanswered: the helper refuses its change
                } else {
                    std::thread([socket] {
                        answerTurnQuery(socket);
                        turnQueriesInFlight.fetch_sub(1);
                    }).detach();
                }
                continue;
            }
            connections.fetch_add(1);
            served = true;
            auto connection = std::make_shared<Connection>(socket, *core_);
            std::thread([connection, &connections] {
                connection->serve();
                connections.fetch_sub(1);
            }).detach();
        }
        if (connections.load() > 0) {
            idleSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - idleSince >=
                   std::min(options_.idleExit,
                            served ? options_.lastClientGrace : options_.firstClientWait)) {
            break;
        }
    }
    // The path is removed only while it still names this host's listener.
    if (pathNamesListener(options_.socketPath, bound)) {
        ::unlink(options_.socketPath.c_str());
    }
    if (pathNamesListener(relayPath, relayBound)) {
        ::unlink(relayPath.c_str());
    }
    ::close(relayListener);
    ::close(listener);
    core_.reset();
    ::close(lock);
    return 0;
}

}  // namespace mirel::runtimehost
