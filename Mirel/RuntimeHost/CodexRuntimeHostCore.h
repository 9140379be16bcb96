#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/RuntimeHost/CodexAppServerClient.h"
#include "Mirel/RuntimeHost/CodexProviderProbeSession.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"

namespace mirel::runtimehost {

// The runtime host's one stateful object, shared by every connection: one session per project
// with its Codex app-server client and a buffer of its newest 1024 events, which the application
// pulls with polls. A session belongs to the connection that opened it; requests from another
// connection see no session. When a connection goes away, its sessions and provider check end.
//
// Thread-safe; `handle` blocks and runs on the request's own thread.
class CodexRuntimeHostCore {
public:
    static constexpr std::size_t kEventBufferCapacity = 1024;
    // How long the event pump waits for the owner's polls while the buffer is full of events the
    // owner has not polled; past it the session ends.
    static constexpr std::chrono::milliseconds kOwnerPatience{30'000};

    explicit CodexRuntimeHostCore(
        CodexRuntimeHostPolicy::Locations locations = CodexRuntimeHostPolicy::defaultLocations(),
        std::chrono::milliseconds ownerPatience = kOwnerPatience);
    ~CodexRuntimeHostCore();

    // Throws ProjectConversationFailure or support::OperationCancelled.
    agent::MirelRuntimeHostPayload handle(const agent::MirelRuntimeHostCommand& command,
                                          const std::string& ownerID, std::stop_token stop = {});
    void connectionInvalidated(const std::string& ownerID);

    std::size_t sessionCount();
    std::size_t providerProbeCount();
    // The running Codex process of a project's session (for tests).
    std::optional<int> codexProcessID(const std::string& projectID);

private:
    struct Attempt {
        std::uint64_t id = 0;
        std::shared_future<agent::RuntimeConnectResult> result;
        std::stop_source stop;
    };
    struct Session {
        std::string ownerID;
        agent::MirelRuntimeBootstrap bootstrap;
        std::shared_ptr<CodexAppServerClient> connector;
        std::deque<agent::ProjectConversationEvent> events;
        std::shared_ptr<std::jthread> eventTask;
        std::shared_ptr<Attempt> connectionAttempt;
        bool isConnected = false;
        std::uint64_t polledSequence = 0;  // the highest sequence the owner is known to have
    };

    agent::RuntimeConnectResult connect(const agent::MirelRuntimeBootstrap& bootstrap,
                                        const std::string& ownerID);
    std::shared_ptr<CodexAppServerClient> connector(const std::string& projectID,
                                                    const std::string& ownerID);
    agent::MirelRuntimeEventBatch pollEvents(const agent::MirelRuntimeEventPoll& poll,
                                             const std::string& ownerID);
    agent::RuntimeAcknowledgement shutdown(const std::string& projectID,
                                           const std::string& ownerID);
    agent::LocalCodexProviderCatalog inspectCatalog(
        const agent::LocalCodexProviderCatalogProbeRequest& request, const std::string& ownerID,
        std::stop_token stop);
    std::shared_ptr<Attempt> startAttempt(const std::shared_ptr<CodexAppServerClient>& connector,
                                          bool initial, const std::string& projectID,
                                          const std::string& ownerID);
    agent::RuntimeConnectResult awaitAttempt(
        const std::shared_ptr<Attempt>& attempt, const std::string& projectID,
        const std::string& ownerID, const std::shared_ptr<CodexAppServerClient>& connector);
    void installEventPump(const std::string& projectID, const std::string& ownerID,
                          const std::shared_ptr<CodexAppServerClient>& connector);
    void append(const agent::ProjectConversationEvent& event,
                const std::shared_ptr<CodexAppServerClient>& connector, const std::string& ownerID);
    void eventPumpDidEnd(const std::string& projectID, const std::string& ownerID,
                         const std::shared_ptr<CodexAppServerClient>& connector);
    // Ends a session that is no longer in the table. Called from the session's own event pump,
    // the pump's thread is kept for the core's end to join.
    void close(const std::shared_ptr<Session>& session);

    const CodexRuntimeHostPolicy::Locations locations_;
    const std::chrono::milliseconds ownerPatience_;
    std::mutex mutex_;
    std::condition_variable polled_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::map<std::string, std::shared_ptr<CodexProviderProbeSession>> providerProbes_;
    std::uint64_t nextAttemptID_ = 1;
    // Event pumps that ended their own session (Codex's end, an owner that stopped polling),
    // joined by the core's end: no close they still run outlives the core. One per such session.
    std::vector<std::shared_ptr<std::jthread>> selfEndedPumps_;
};

}  // namespace mirel::runtimehost
