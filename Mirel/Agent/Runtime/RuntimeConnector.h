#pragma once

#include <memory>
#include <stop_token>
#include <string>

#include "Mirel/Agent/Runtime/ConversationEventStream.h"
#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::agent {

struct RuntimeConnectRequest {
    std::string projectID;
};

struct ObserveProjectConversationEventsRequest {
    std::string projectID;
};

// The agent runtime of one project, as the conversation service uses it. In the application it
// forwards to the runtime host (ProjectRuntimeConnector); in the host it is the project's Codex
// app-server client. Every operation blocks and may throw ProjectConversationFailure or
// support::OperationCancelled; call them off the main thread.
class RuntimeConnector {
public:
    virtual ~RuntimeConnector() = default;

    AgentRuntimeID runtimeID() const { return AgentRuntimeID::codex; }
    virtual const std::string& projectID() const = 0;

    virtual RuntimeConnectResult connect(const RuntimeConnectRequest& request,
                                         std::stop_token stop = {}) = 0;
    virtual AgentRuntimeAccount readAccount(const RuntimeAccountReadRequest& request,
                                            std::stop_token stop = {}) = 0;
    virtual RuntimeModelListResult listModels(const RuntimeModelListRequest& request,
                                              std::stop_token stop = {}) = 0;
    virtual RuntimeTurnStartResult startTurn(const RuntimeTurnStartRequest& request,
                                             std::stop_token stop = {}) = 0;
    virtual RuntimeTurnSteerResult steerTurn(const RuntimeTurnSteerRequest& request,
                                             std::stop_token stop = {}) = 0;
    virtual RuntimeTurnInterruptResult interruptTurn(const RuntimeTurnInterruptRequest& request,
                                                     std::stop_token stop = {}) = 0;
    virtual RuntimeApprovalResponseResult respondToApproval(
        const RuntimeApprovalResponseRequest& request, std::stop_token stop = {}) = 0;
    // A stream of the project's events; one for another project is already finished.
    virtual std::shared_ptr<ConversationEventStream> eventStream(
        const ObserveProjectConversationEventsRequest& request) = 0;
    // Ends the project's runtime session; never fails.
    virtual void shutdown() = 0;
};

// Hands out one connector per project and closes them.
class RuntimeConnectorProviding {
public:
    virtual ~RuntimeConnectorProviding() = default;
    virtual std::shared_ptr<RuntimeConnector> connector(const std::string& projectID) = 0;
    // Whether a connector was closed.
    virtual bool closeConnector(const std::string& projectID) = 0;
};

}  // namespace mirel::agent
