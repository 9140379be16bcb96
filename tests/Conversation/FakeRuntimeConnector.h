#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Mirel/Agent/Runtime/ConversationEventStream.h"
#include "Mirel/Agent/Runtime/RuntimeConnector.h"

namespace mirel::conversation::testing {

// A runtime connector in memory: it answers each operation from a handler the test sets (or a
// plain accepting answer), records the requests, and hands events the test emits to its streams.
class FakeRuntimeConnector final : public agent::RuntimeConnector {
public:
    explicit FakeRuntimeConnector(std::string projectID);

    const std::string& projectID() const override { return projectID_; }
    agent::RuntimeConnectResult connect(const agent::RuntimeConnectRequest& request,
                                        std::stop_token stop = {}) override;
    agent::AgentRuntimeAccount readAccount(const agent::RuntimeAccountReadRequest& request,
                                           std::stop_token stop = {}) override;
    agent::RuntimeModelListResult listModels(const agent::RuntimeModelListRequest& request,
                                             std::stop_token stop = {}) override;
    agent::RuntimeTurnStartResult startTurn(const agent::RuntimeTurnStartRequest& request,
                                            std::stop_token stop = {}) override;
    agent::RuntimeTurnSteerResult steerTurn(const agent::RuntimeTurnSteerRequest& request,
                                            std::stop_token stop = {}) override;
    agent::RuntimeTurnInterruptResult interruptTurn(
        const agent::RuntimeTurnInterruptRequest& request, std::stop_token stop = {}) override;
    agent::RuntimeApprovalResponseResult respondToApproval(
        const agent::RuntimeApprovalResponseRequest& request, std::stop_token stop = {}) override;
    std::shared_ptr<agent::ConversationEventStream> eventStream(
        const agent::ObserveProjectConversationEventsRequest& request) override;
    void shutdown() override;

    // Hands `event` (its project filled in) to every open stream.
    void emit(agent::ProjectConversationEvent event);
    // Ends every stream, as a lost connection does.
    void finishStreams();

    // Answers connect in place of the plain accepting answer (it may throw).
    std::function<agent::RuntimeConnectResult(const agent::RuntimeConnectRequest&)> onConnect;
    std::function<agent::RuntimeTurnStartResult(const agent::RuntimeTurnStartRequest&)> onStart;
    std::function<agent::RuntimeTurnSteerResult(const agent::RuntimeTurnSteerRequest&)> onSteer;
    std::function<agent::RuntimeTurnInterruptResult(const agent::RuntimeTurnInterruptRequest&)>
        onInterrupt;
    std::function<agent::RuntimeApprovalResponseResult(
        const agent::RuntimeApprovalResponseRequest&)>
        onApproval;
    // Runs at the start of shutdown (while the service is closing the session).
    std::function<void()> onShutdown;
    // How the streams handed out from now on buffer their events.
    agent::ConversationEventStream::Options streamOptions;

    std::vector<agent::RuntimeTurnStartRequest> starts() const;
    std::size_t steerCount() const;
    std::size_t interruptCount() const;
    std::size_t approvalCount() const;
    bool wasShutDown() const;

private:
    std::string projectID_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<agent::ConversationEventStream>> streams_;
    std::vector<agent::RuntimeTurnStartRequest> starts_;
    std::size_t steers_ = 0;
    std::size_t interrupts_ = 0;
    std::size_t approvals_ = 0;
    bool shutDown_ = false;
};

class FakeConnectorProvider final : public agent::RuntimeConnectorProviding {
public:
    std::shared_ptr<agent::RuntimeConnector> connector(const std::string& projectID) override;
    bool closeConnector(const std::string& projectID) override;
    std::shared_ptr<FakeRuntimeConnector> current(const std::string& projectID);
    // Called on every new connector before it is handed out.
    std::function<void(FakeRuntimeConnector&)> configure;

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<FakeRuntimeConnector>> connectors_;
};

agent::ProjectConversationEvent makeEvent(agent::ProjectConversationEventKind kind,
                                          std::optional<std::string> turnID = std::nullopt);

}  // namespace mirel::conversation::testing
