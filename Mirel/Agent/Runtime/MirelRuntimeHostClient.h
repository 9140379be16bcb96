#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::agent {

class RuntimeHostConnection;

// What the connector and the provider probe need of the host client (a seam for tests).
class RuntimeHostCommandPerforming {
public:
    virtual ~RuntimeHostCommandPerforming() = default;
    virtual MirelRuntimeHostPayload perform(const MirelRuntimeHostCommand& command,
                                            std::stop_token stop = {}) = 0;
    virtual void invalidate() = 0;
    // Counts the host connections opened so far. The host ends a connection's sessions when it
    // drops, so a changed count tells a caller that the host's sessions (and their event
    // numbering) may have started afresh. A fake that never reconnects may keep the default.
    virtual std::uint64_t connectionGeneration() const { return 0; }
};

// The application's only way to talk to the runtime host: one command per round trip over the
// host's socket, with a deadline per command and a cancellation policy, every call resolved
// exactly once. It opens its connection lazily (starting the host when nobody listens) and drops
// it whenever it can no longer be trusted, so the next call opens a fresh one; dropping a
// connection makes the host end the sessions opened through it.
//
// Thread-safe; `perform` blocks, so call it off the main thread. Several calls may overlap.
class MirelRuntimeHostClient : public RuntimeHostCommandPerforming {
public:
    struct Options {
        std::filesystem::path socketPath;  // default: defaultRuntimeHostSocketPath()
        std::filesystem::path
            hostExecutable;  // default: libexec/MirelRuntimeHost next to this executable
        std::vector<std::string> hostArguments;  // extra arguments when the host is started
        bool launchHostOnDemand = true;
        // The deadline of each command (tests shorten them); default: commandDeadline().
        std::function<std::chrono::milliseconds(const MirelRuntimeHostCommand&)> deadline;
        // The failure when the host cannot be verified (the application gives localized texts).
        std::function<ProjectConversationFailure()> verificationFailure;
    };

    MirelRuntimeHostClient();
    explicit MirelRuntimeHostClient(Options options);
    ~MirelRuntimeHostClient() override;
    MirelRuntimeHostClient(const MirelRuntimeHostClient&) = delete;
    MirelRuntimeHostClient& operator=(const MirelRuntimeHostClient&) = delete;

    // One round trip. Throws ProjectConversationFailure (made here or reported by the host) or
    // support::OperationCancelled when `stop` is requested while waiting. Whether the payload's
    // case fits the command is the caller's check.
    MirelRuntimeHostPayload perform(const MirelRuntimeHostCommand& command,
                                    std::stop_token stop = {}) override;
    // Drops the connection; the next call opens a new one.
    void invalidate() override;
    std::uint64_t connectionGeneration() const override;
    bool hasConnection() const;

    static std::chrono::milliseconds commandDeadline(const MirelRuntimeHostCommand& command);
    static bool invalidatesOnCancellation(const MirelRuntimeHostCommand& command);

    static ProjectConversationFailure unavailableFailure();
    // Another program listens at the host's address, and no host of ours could take it back:
    // said for what it is, worth retrying once that program lets go.
    static ProjectConversationFailure addressHeldFailure();
    static ProjectConversationFailure protocolFailure();
    static ProjectConversationFailure deadlineFailure();

private:
    std::shared_ptr<RuntimeHostConnection> activeConnection();
    void dropConnection(const std::shared_ptr<RuntimeHostConnection>& connection);
    std::string send(const std::string& request, std::chrono::milliseconds deadline,
                     bool invalidateOnCancellation, std::stop_token stop);

    Options options_;
    mutable std::mutex mutex_;
    std::shared_ptr<RuntimeHostConnection> connection_;
    std::uint64_t connectionGeneration_ = 0;
};

}  // namespace mirel::agent
