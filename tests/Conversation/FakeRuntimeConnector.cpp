/*
 * Implements an in-memory runtime connector and a provider that keeps one connector per project. A
 * turn or approval request is first recorded under the mutex and then answered, outside it, by the
 * test's handler or by a default. Events travel the other way: each stream handed out is
 * remembered, and emitted events are yielded to all those remembered until they are finished. The
 * mutex does not cover the handlers, so set them before other threads use the connector, for
 * example in the provider's configure callback.
 */
#include "FakeRuntimeConnector.h"

#include "Mirel/Support/UUID.h"

namespace mirel::conversation::testing {

FakeRuntimeConnector::FakeRuntimeConnector(std::string projectID)
    : projectID_(std::move(projectID)) {}

agent::RuntimeConnectResult FakeRuntimeConnector::connect(
    const agent::RuntimeConnectRequest& request, std::stop_token) {
    if (onConnect) {
        return onConnect(request);
    }
    return {request.projectID, agent::AgentRuntimeID::codex, agent::kRuntimeProtocolVersion};
}
agent::AgentRuntimeAccount FakeRuntimeConnector::readAccount(
    const agent::RuntimeAccountReadRequest&, std::stop_token) {
    return {};
}
agent::RuntimeModelListResult FakeRuntimeConnector::listModels(
    const agent::RuntimeModelListRequest& request, std::stop_token) {
    return {request.projectID, agent::AgentRuntimeID::codex, {}, std::nullopt};
}
agent::RuntimeTurnStartResult FakeRuntimeConnector::startTurn(
    const agent::RuntimeTurnStartRequest& request, std::stop_token) {
    {
        // The inner scope frees the mutex before the handler runs, so a handler may call starts()
        // or emit() without deadlocking. Recording first means that a request whose handler throws
        // is still counted.
        std::lock_guard lock(mutex_);
        starts_.push_back(request);
    }
    if (onStart) {
        return onStart(request);
    }
    // The request recorded above is already counted, so the first start gives turn-1 and the next
    // turn-2. Starts answered by a handler use up numbers too.
    return {request.projectID,
            request.requestID,
            agent::AgentRuntimeID::codex,
            "thread-1",
            "turn-" + std::to_string(starts().size()),
            std::chrono::system_clock::now()};
}
agent::RuntimeTurnSteerResult FakeRuntimeConnector::steerTurn(
    const agent::RuntimeTurnSteerRequest& request, std::stop_token) {
    {
        std::lock_guard lock(mutex_);
        // Counts attempts, not successes: a steer that the handler refuses by throwing is
        // included.
        ++steers_;
    }
    if (onSteer) {
        return onSteer(request);
    }
    return {request.projectID, request.requestID, request.turnID, true};
}
agent::RuntimeTurnInterruptResult FakeRuntimeConnector::interruptTurn(
    const agent::RuntimeTurnInterruptRequest& request, std::stop_token) {
    {
        std::lock_guard lock(mutex_);
        ++interrupts_;
    }
    if (onInterrupt) {
        return onInterrupt(request);
    }
    return {request.projectID, request.requestID, request.turnID, true};
}
agent::RuntimeApprovalResponseResult FakeRuntimeConnector::respondToApproval(
    const agent::RuntimeApprovalResponseRequest& request, std::stop_token) {
    {
        std::lock_guard lock(mutex_);
        ++approvals_;
    }
    if (onApproval) {
        return onApproval(request);
    }
    return {request.projectID, request.requestID, request.approvalID, true, 0};
}
std::shared_ptr<agent::ConversationEventStream> FakeRuntimeConnector::eventStream(
    const agent::ObserveProjectConversationEventsRequest&) {
    std::lock_guard lock(mutex_);
    auto stream = std::make_shared<agent::ConversationEventStream>(streamOptions);
    // The connector shares ownership, so a stream stays registered until finishStreams even when
    // its reader has let it go.
    streams_.push_back(stream);
    return stream;
}
// The handler runs first, while the streams are still open, so it can emit last events. The flag
// is set last: once wasShutDown() is true, the streams registered until then have been finished.
// finishStreams takes the mutex itself, so it must be called before the lock below.
void FakeRuntimeConnector::shutdown() {
    if (onShutdown) {
        onShutdown();
    }
    finishStreams();
    std::lock_guard lock(mutex_);
    shutDown_ = true;
}
void FakeRuntimeConnector::emit(agent::ProjectConversationEvent event) {
    event.projectID = projectID_;
    std::vector<std::shared_ptr<agent::ConversationEventStream>> streams;
    {
        std::lock_guard lock(mutex_);
        // Copying the pointers keeps the streams alive and lets yield run without the mutex, so a
        // slow or re-entrant stream cannot block the connector.
        streams = streams_;
    }
    for (const auto& stream : streams) {
        stream->yield(event);
    }
}
void FakeRuntimeConnector::finishStreams() {
    std::vector<std::shared_ptr<agent::ConversationEventStream>> streams;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the list in the same step, so a second call, such as shutdown after a
        // simulated connection loss, does not finish these streams again. Streams opened later are
        // registered as usual.
        streams.swap(streams_);
    }
    for (const auto& stream : streams) {
        stream->finish();
    }
}
std::vector<agent::RuntimeTurnStartRequest> FakeRuntimeConnector::starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}
std::size_t FakeRuntimeConnector::steerCount() const {
    std::lock_guard lock(mutex_);
    return steers_;
}
std::size_t FakeRuntimeConnector::interruptCount() const {
    std::lock_guard lock(mutex_);
    return interrupts_;
}
std::size_t FakeRuntimeConnector::approvalCount() const {
    std::lock_guard lock(mutex_);
    return approvals_;
}
bool FakeRuntimeConnector::wasShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

// Returns the same connector for a project until it is closed. The configure callback runs with
// the provider's mutex held, so it must not call back into the provider.
std::shared_ptr<agent::RuntimeConnector> FakeConnectorProvider::connector(
    const std::string& projectID) {
    std::lock_guard lock(mutex_);
    auto& slot = connectors_[projectID];
    if (!slot) {
        slot = std::make_shared<FakeRuntimeConnector>(projectID);
        if (configure) {
            configure(*slot);
        }
    }
    return slot;
}
// Takes the connector out of the map under the lock but shuts it down afterwards, so an onShutdown
// handler may use the provider; asking for the same project then creates a new connector. Returns
// false when none is open, as on a second close.
bool FakeConnectorProvider::closeConnector(const std::string& projectID) {
    std::shared_ptr<FakeRuntimeConnector> closed;
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found == connectors_.end()) {
            return false;
        }
        closed = found->second;
        connectors_.erase(found);
    }
    closed->shutdown();
    return true;
}
// Looks up without creating: a project that has no open connector gives null.
std::shared_ptr<FakeRuntimeConnector> FakeConnectorProvider::current(const std::string& projectID) {
    std::lock_guard lock(mutex_);
    const auto found = connectors_.find(projectID);
    return found == connectors_.end() ? nullptr : found->second;
}

// Leaves the project empty for emit to fill in. The thread matches the default answer to a start,
// so passing "turn-1" ties the event to the first turn started that way.
agent::ProjectConversationEvent makeEvent(agent::ProjectConversationEventKind kind,
                                          std::optional<std::string> turnID) {
    agent::ProjectConversationEvent event;
    event.id = "runtime_event_" + support::makeLowercaseUUIDString();
    event.kind = kind;
    event.runtimeThreadID = "thread-1";
    event.runtimeTurnID = std::move(turnID);
    event.createdAt = std::chrono::system_clock::now();
    return event;
}

}  // namespace mirel::conversation::testing
