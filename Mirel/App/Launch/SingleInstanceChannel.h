#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Support/FileLock.h"

class QLocalServer;
class QLocalSocket;

namespace mirel::app {

// Keeps the application to one running instance per user. The running instance holds an
// exclusive lock on "application.lock" in the per-user runtime folder (0700) and listens on the
// Unix socket "application.socket" beside it; a second start finds the lock taken, sends its
// open-file requests (the package paths of its command line) over the socket and exits.
//
// Wire form: each message is a 4-byte big-endian length and that many bytes of UTF-8 JSON, at
// most kMaximumMessageBytes. The request is {"open": ["/absolute/path", ...]}, the answer
// {"accepted": true|false}. Both sides check that the peer runs as the same user
// (SO_PEERCRED); a connection from anyone else is closed unanswered.
class SingleInstanceChannel final : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kMaximumMessageBytes = 1 << 20;
    static constexpr std::size_t kMaximumPaths = 1024;
    static constexpr const char* kLockFileName = "application.lock";
    static constexpr const char* kSocketName = "application.socket";

    enum class ForwardOutcome {
        accepted,           // the running instance took at least one package (or just came forward)
        refused,            // it took none of the paths
        noRunningInstance,  // nobody listens (yet)
        failed,             // the socket is not ours, or the exchange broke off
    };

    // Returns the claimed channel when this process is the running instance; nothing when
    // another process holds the role. Prepares the runtime folder. Throws FileOperationFailure.
    // Needs no QCoreApplication; `listen` does.
    static std::unique_ptr<SingleInstanceChannel> claim(
        const std::filesystem::path& runtimeDirectory);

    // A second start: sends `paths` (absolute) to the running instance and waits for its answer
    // up to `timeout`. Blocking; needs no QCoreApplication.
    static ForwardOutcome forward(const std::filesystem::path& runtimeDirectory,
                                  const std::vector<std::string>& paths,
                                  std::chrono::milliseconds timeout);

    // Either becomes the running instance (the channel is returned) or forwards `paths` to the
    // one that runs, retrying for up to `patience` while that one is still starting.
    struct ClaimOrForward {
        std::unique_ptr<SingleInstanceChannel> channel;
        ForwardOutcome forwarded = ForwardOutcome::noRunningInstance;
    };
    static ClaimOrForward claimOrForward(const std::filesystem::path& runtimeDirectory,
                                         const std::vector<std::string>& paths,
                                         std::chrono::milliseconds patience);

    ~SingleInstanceChannel() override;

    // Receives the forwarded paths on the main thread; answers whether any was accepted.
    using OpenHandler = std::function<bool(const std::vector<std::string>& paths)>;
    void setOpenHandler(OpenHandler handler) { openHandler_ = std::move(handler); }

    // Starts accepting second starts (replacing a stale socket file). False when the socket
    // cannot be created.
    bool listen();

    const std::filesystem::path& socketPath() const { return socketPath_; }

    // The user identifier of the process at the other end of a connected Unix socket, or -1.
    static long long peerUserID(int socketDescriptor);

private:
    SingleInstanceChannel(std::filesystem::path socketPath, support::FileLock lock);
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    std::filesystem::path socketPath_;
    support::FileLock lock_;
    QLocalServer* server_ = nullptr;
    OpenHandler openHandler_;
};

}  // namespace mirel::app
