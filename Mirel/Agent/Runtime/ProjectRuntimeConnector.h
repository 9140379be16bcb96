#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Agent/Runtime/RuntimeConnector.h"

namespace mirel::agent {

// The application's runtime connector of one project: each operation is one command to the
// runtime host through this connector's own client; events are pulled by an event pump (polls of
// 128 events after the highest sequence seen, 0.12 s apart while nothing is new) and handed to
// every subscriber, each through its own bounded buffer (a stalled one falls behind alone and is
// told to reload). After a broken or unconfirmed session it shuts the host's old session down
// before connecting again; a shutdown makes every operation still waiting fail as closed.
//
// The poll cursor follows the host's session: a connect that may have reached a fresh host
// session (a new host connection, another bootstrap, or a session that ended) restarts it at 0,
// and a poll that finds the host numbering below the cursor does the same. Events already handed
// to subscribers are recognised by identifier and not handed out again, so a restart neither
// skips the new session's first events nor repeats old ones.
//
// Thread-safe. The pump runs on its own thread while the connector is connected and has
// subscribers.
class ProjectRuntimeConnector : public RuntimeConnector,
                                public std::enable_shared_from_this<ProjectRuntimeConnector> {
public:
    using BootstrapFactory = std::function<MirelRuntimeBootstrap()>;
    // Places in each subscriber's buffer: the host's whole event buffer (1024) and one more poll,
    // so a backlog the host hands over in quick polls never overruns a subscriber that is merely
    // slow to be scheduled.
    static constexpr std::size_t kSubscriberBufferCapacity = 1024 + 128;

    ProjectRuntimeConnector(std::string projectID, BootstrapFactory bootstrap,
                            std::shared_ptr<RuntimeHostCommandPerforming> client);
    ~ProjectRuntimeConnector() override;

    const std::string& projectID() const override { return projectID_; }
    RuntimeConnectResult connect(const RuntimeConnectRequest& request,
                                 std::stop_token stop = {}) override;
    AgentRuntimeAccount readAccount(const RuntimeAccountReadRequest& request,
                                    std::stop_token stop = {}) override;
    RuntimeModelListResult listModels(const RuntimeModelListRequest& request,
                                      std::stop_token stop = {}) override;
    RuntimeTurnStartResult startTurn(const RuntimeTurnStartRequest& request,
                                     std::stop_token stop = {}) override;
    RuntimeTurnSteerResult steerTurn(const RuntimeTurnSteerRequest& request,
                                     std::stop_token stop = {}) override;
    RuntimeTurnInterruptResult interruptTurn(const RuntimeTurnInterruptRequest& request,
                                             std::stop_token stop = {}) override;
    RuntimeApprovalResponseResult respondToApproval(const RuntimeApprovalResponseRequest& request,
                                                    std::stop_token stop = {}) override;
    std::shared_ptr<ConversationEventStream> eventStream(
        const ObserveProjectConversationEventsRequest& request) override;
    void shutdown() override;

    static ProjectConversationFailure protocolFailure();
    static ProjectConversationFailure closedFailure();

    // State, for tests and diagnostics.
    bool isConnectedToHost() const;
    bool requiresFreshHostSession() const;
    std::uint64_t latestSequence() const;
    std::size_t subscriberCount() const;

private:
    void checkProject(const std::string& projectID) const;
    std::uint64_t generation() const;
    void failIfClosed(std::uint64_t generation) const;
    template <typename Result>
    Result forward(const MirelRuntimeHostCommand& command, std::stop_token stop);
    void startEventPumpIfNeeded();
    void stopEventPump();
    void pumpLoop(std::stop_token stop, std::uint64_t pumpGeneration);
    void removeSubscriber(const std::string& id);
    void emitDisconnected(const std::exception_ptr& failure, std::stop_token stop);
    // Offers the event to every subscriber without waiting on any of them; a subscriber whose
    // consumer is gone is removed.
    void yieldToSubscribers(const ProjectConversationEvent& event, std::stop_token stop);
    void restartCursor();
    bool rememberDelivered(const std::string& eventID);

    const std::string projectID_;
    const BootstrapFactory bootstrap_;
    const std::shared_ptr<RuntimeHostCommandPerforming> client_;

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<std::jthread> eventTask_;
    std::uint64_t eventPumpGeneration_ = 0;
    ConversationEventSubscribers subscribers_;
    std::uint64_t latestSequence_ = 0;
    bool requiresFreshHostSession_ = false;
    std::uint64_t lifecycleGeneration_ = 0;
    bool isConnectedToHost_ = false;
    std::vector<std::unique_ptr<std::jthread>> finishedPumps_;
    // Which host session the cursor belongs to: the client's connection and the bootstrap of the
    // last confirmed connect; bumped epochs make in-flight polls of an older cursor void.
    std::optional<std::uint64_t> cursorConnection_;
    std::optional<MirelRuntimeBootstrap> cursorBootstrap_;
    std::uint64_t cursorEpoch_ = 0;
    std::deque<std::string> deliveredOrder_;
    std::set<std::string> delivered_;
};

// Hands out one ProjectRuntimeConnector per project, each with its own client (and so its own
// host connection).
class ProjectRuntimeConnectorProvider : public RuntimeConnectorProviding {
public:
    using BootstrapFactory = std::function<MirelRuntimeBootstrap(const std::string& projectID)>;
    using ClientFactory = std::function<std::shared_ptr<RuntimeHostCommandPerforming>()>;

    explicit ProjectRuntimeConnectorProvider(BootstrapFactory bootstrap,
                                             ClientFactory clientFactory = {});

    std::shared_ptr<RuntimeConnector> connector(const std::string& projectID) override;
    bool closeConnector(const std::string& projectID) override;

private:
    BootstrapFactory bootstrap_;
    ClientFactory clientFactory_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ProjectRuntimeConnector>> connectors_;
};

}  // namespace mirel::agent
