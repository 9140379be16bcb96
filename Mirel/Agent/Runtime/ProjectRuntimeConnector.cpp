/*
 * Links one project to the runtime host: commands go out through a client, while a background pump
 * thread polls the host for events and passes them to subscriber streams. The pump starts only
 * when connect() has succeeded and at least one stream is subscribed. Callers and the pump share
 * their state under mutex_, which is not held during host commands, thread joins or event
 * delivery. shutdown() advances a lifecycle generation, so that a call it overtakes does not
 * return its result as if the connection were still open. A provider hands out one connector per
 * project ID.
 */
#include "Mirel/Agent/Runtime/ProjectRuntimeConnector.h"

#include <condition_variable>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"

namespace mirel::agent {

using Code = ProjectConversationFailure::Code;
using namespace std::chrono_literals;

// The flags mean that a retry may help, but that the project is not known to be unchanged: an
// unusable reply does not tell whether the host acted on the command.
ProjectConversationFailure ProjectRuntimeConnector::protocolFailure() {
    return {Code::runtimeProtocolError, "Mirel received an invalid Runtime Host response.", true,
            false, "Restart the Codex connection."};
}

ProjectConversationFailure ProjectRuntimeConnector::closedFailure() {
    return {Code::cancelled, "The Codex connection was closed.", true, false,
            "Reconnect Codex and retry."};
}

ProjectRuntimeConnector::ProjectRuntimeConnector(
    std::string projectID, BootstrapFactory bootstrap,
    std::shared_ptr<RuntimeHostCommandPerforming> client)
    : projectID_(std::move(projectID)),
      bootstrap_(std::move(bootstrap)),
      client_(std::move(client)) {}

// The pump thread holds a raw `this`, so it must be joined before the members go away. No shutdown
// command is sent to the host from here.
ProjectRuntimeConnector::~ProjectRuntimeConnector() {
    stopEventPump();
}

bool ProjectRuntimeConnector::isConnectedToHost() const {
    std::lock_guard lock(mutex_);
    return isConnectedToHost_;
}
bool ProjectRuntimeConnector::requiresFreshHostSession() const {
    std::lock_guard lock(mutex_);
    return requiresFreshHostSession_;
}
std::uint64_t ProjectRuntimeConnector::latestSequence() const {
    std::lock_guard lock(mutex_);
    return latestSequence_;
}
std::size_t ProjectRuntimeConnector::subscriberCount() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

void ProjectRuntimeConnector::checkProject(const std::string& projectID) const {
    if (projectID != projectID_) {
        throw protocolFailure();
    }
}

std::uint64_t ProjectRuntimeConnector::generation() const {
    std::lock_guard lock(mutex_);
    return lifecycleGeneration_;
}

// Compares a generation taken at the start of an operation with the current one. A difference
// means shutdown() ran in between, even if the connector has been connected again since.
void ProjectRuntimeConnector::failIfClosed(std::uint64_t generation) const {
    if (this->generation() != generation) {
        throw closedFailure();
    }
}

// Sends one command and unpacks the reply type the caller expects; another payload type is a
// protocol failure. The generation is read before the host call and compared after it, so a result
// that arrives after shutdown() is dropped. Exceptions from the client pass through unchanged.
template <typename Result>
Result ProjectRuntimeConnector::forward(const MirelRuntimeHostCommand& command,
                                        std::stop_token stop) {
    const std::uint64_t started = generation();
    const MirelRuntimeHostPayload payload = client_->perform(command, std::move(stop));
    const Result* result = std::get_if<Result>(&payload);
    if (result == nullptr) {
        throw protocolFailure();
    }
    failIfClosed(started);
    return *result;
}

RuntimeConnectResult ProjectRuntimeConnector::connect(const RuntimeConnectRequest& request,
                                                      std::stop_token stop) {
    checkProject(request.projectID);
    const std::uint64_t started = generation();
    // After a failed connect, a failed poll or an unacknowledged shutdown, the host may still hold
    // an old session. It is asked to end that session first, and if it does not acknowledge, the
    // client is invalidated instead. Either way the connect goes on, with the event cursor back at
    // its start.
    if (requiresFreshHostSession()) {
        stopEventPump();
        // Joining the pump and waiting for the host both take time in which shutdown() may run, so
        // the generation is checked again after each of them.
        failIfClosed(started);
        try {
            const auto payload = client_->perform(RuntimeShutdownRequest{projectID_}, stop);
            if (!std::holds_alternative<RuntimeAcknowledgement>(payload)) {
                client_->invalidate();
            }
        } catch (...) {
            client_->invalidate();
        }
        failIfClosed(started);
        std::lock_guard lock(mutex_);
        restartCursor();
        requiresFreshHostSession_ = false;
    }
    RuntimeConnectResult result;
    MirelRuntimeBootstrap bootstrap;
    try {
        bootstrap = bootstrap_();
        // The factory supplies the bootstrap, so its project is checked before anything is sent to
        // the host. A mismatch takes the same failure path as a bad reply.
        if (bootstrap.projectID != projectID_) {
            throw protocolFailure();
        }
        const auto payload = client_->perform(bootstrap, stop);
        const auto* connected = std::get_if<RuntimeConnectResult>(&payload);
        if (connected == nullptr) {
            throw protocolFailure();
        }
        result = *connected;
    } catch (...) {
        // Only a connect that still belongs to the current lifecycle may mark the session as
        // failed. If shutdown() has run meanwhile, it has set these flags itself and they must not
        // be overwritten. The pump is stopped after the inner lock is released, since it needs
        // mutex_ to finish.
        if (generation() == started) {
            {
                std::lock_guard lock(mutex_);
                isConnectedToHost_ = false;
                requiresFreshHostSession_ = true;
            }
            stopEventPump();
        }
        throw;
    }
    failIfClosed(started);
    std::lock_guard lock(mutex_);
    // The host keeps a session (and its numbering) only for the same connection and bootstrap.
    const std::uint64_t connection = client_->connectionGeneration();
    // On the first connect, and after shutdown(), the remembered values are empty and compare
    // unequal, so the cursor restarts. Reconnecting with the same connection and an equal
    // bootstrap keeps the cursor, and polling resumes after the last sequence seen.
    if (cursorConnection_ != connection || cursorBootstrap_ != bootstrap) {
        restartCursor();
    }
    cursorConnection_ = connection;
    cursorBootstrap_ = bootstrap;
    // This has to be set before the pump is started, because startEventPumpIfNeeded() does nothing
    // while the flag is false. Streams subscribed before the connect begin to receive events from
    // here on.
    isConnectedToHost_ = true;
    startEventPumpIfNeeded();
    return result;
}

AgentRuntimeAccount ProjectRuntimeConnector::readAccount(const RuntimeAccountReadRequest& request,
                                                         std::stop_token stop) {
    checkProject(request.projectID);
    return forward<AgentRuntimeAccount>(request, std::move(stop));
}

// The page request is checked against the bounds before it is sent, and the reply must name the
// same project, so that a page for another project is never returned.
RuntimeModelListResult ProjectRuntimeConnector::listModels(const RuntimeModelListRequest& request,
                                                           std::stop_token stop) {
    checkProject(request.projectID);
    ProjectConversationBounds::validateModelList(request);
    auto result = forward<RuntimeModelListResult>(request, std::move(stop));
    if (result.projectID != request.projectID) {
        throw protocolFailure();
    }
    return result;
}

RuntimeTurnStartResult ProjectRuntimeConnector::startTurn(const RuntimeTurnStartRequest& request,
                                                          std::stop_token stop) {
    checkProject(request.projectID);
    return forward<RuntimeTurnStartResult>(request, std::move(stop));
}

// All checks on the request run before anything reaches the host. The reply must then repeat the
// project, request and turn IDs, which ties it to this very call. A reply that matches but was not
// accepted is also reported as a protocol failure, so a normal return means the host took the
// text.
RuntimeTurnSteerResult ProjectRuntimeConnector::steerTurn(const RuntimeTurnSteerRequest& request,
                                                          std::stop_token stop) {
    checkProject(request.projectID);
    ProjectConversationBounds::validateRequestID(request.requestID);
    ProjectConversationBounds::validateRuntimeToken(request.threadID, Code::runtimeProtocolError);
    ProjectConversationBounds::validateRuntimeToken(request.turnID, Code::runtimeProtocolError);
    ProjectConversationBounds::validateMessage(request.text);
    auto result = forward<RuntimeTurnSteerResult>(request, std::move(stop));
    if (result.projectID != request.projectID || result.requestID != request.requestID ||
        result.turnID != request.turnID || !result.accepted) {
        throw protocolFailure();
    }
    return result;
}

// Follows the same pattern as steerTurn(): check the IDs, send, then require the reply to repeat
// them. A malformed thread or turn ID is reported under the runtime protocol code, like a bad
// reply.
RuntimeTurnInterruptResult ProjectRuntimeConnector::interruptTurn(
    const RuntimeTurnInterruptRequest& request, std::stop_token stop) {
    checkProject(request.projectID);
    ProjectConversationBounds::validateRequestID(request.requestID);
    ProjectConversationBounds::validateRuntimeToken(request.threadID, Code::runtimeProtocolError);
    ProjectConversationBounds::validateRuntimeToken(request.turnID, Code::runtimeProtocolError);
    auto result = forward<RuntimeTurnInterruptResult>(request, std::move(stop));
    if (result.projectID != request.projectID || result.requestID != request.requestID ||
        result.turnID != request.turnID) {
        throw protocolFailure();
    }
    return result;
}

// The approval ID takes the place of the turn ID when the reply is matched to its request. The
// response itself is checked against the bounds first, so an invalid one never reaches the host.
RuntimeApprovalResponseResult ProjectRuntimeConnector::respondToApproval(
    const RuntimeApprovalResponseRequest& request, std::stop_token stop) {
    checkProject(request.projectID);
    ProjectConversationBounds::validateRequestID(request.requestID);
    ProjectConversationBounds::validateRuntimeToken(request.approvalID, Code::runtimeProtocolError);
    ProjectConversationBounds::validateApprovalResponse(request.response);
    auto result = forward<RuntimeApprovalResponseResult>(request, std::move(stop));
    if (result.projectID != request.projectID || result.requestID != request.requestID ||
        result.approvalID != request.approvalID) {
        throw protocolFailure();
    }
    return result;
}

std::shared_ptr<ConversationEventStream> ProjectRuntimeConnector::eventStream(
    const ObserveProjectConversationEventsRequest& request) {
    // Each subscriber has its own bounded buffer and the pump never waits on it: deltas of one
    // message coalesce while its consumer is busy, and a consumer that falls a whole buffer
    // behind has what it missed discarded and its next batch marked as overrun (it must reload),
    // while every other subscriber goes on receiving.
    auto stream = std::make_shared<ConversationEventStream>(ConversationEventStream::Options{
        kSubscriberBufferCapacity, true, ConversationEventStream::WhenFull::overrun});
    // A request for another project gets a stream that has already ended instead of an exception,
    // and it is never registered.
    if (request.projectID != projectID_) {
        stream->finish();
        return stream;
    }
    const std::string id = support::makeLowercaseUUIDString();
    {
        std::lock_guard lock(mutex_);
        subscribers_[id] = stream;
        startEventPumpIfNeeded();
    }
    // The stream's callback holds only a weak reference, so an open stream does not keep the
    // connector alive. This relies on the connector being owned by a shared_ptr, as the provider
    // creates it; otherwise the weak pointer is empty and the callback does nothing.
    std::weak_ptr<ProjectRuntimeConnector> weak = weak_from_this();
    stream->setOnTermination([weak, id] {
        if (auto connector = weak.lock()) {
            connector->removeSubscriber(id);
        }
    });
    return stream;
}

// The order matters. The generation advances first so that calls under way notice the closing,
// then the pump is joined so that no poll of its own runs beside the shutdown command. Errors from
// the host are not passed on: without an acknowledgement the client is invalidated and the next
// connect() begins with a fresh session.
void ProjectRuntimeConnector::shutdown() {
    {
        std::lock_guard lock(mutex_);
        ++lifecycleGeneration_;
        isConnectedToHost_ = false;
    }
    stopEventPump();
    bool acknowledged = false;
    try {
        acknowledged = std::holds_alternative<RuntimeAcknowledgement>(
            client_->perform(RuntimeShutdownRequest{projectID_}));
    } catch (...) {
        acknowledged = false;
    }
    if (!acknowledged) {
        client_->invalidate();
    }
    ConversationEventSubscribers subscribers;
    {
        std::lock_guard lock(mutex_);
        requiresFreshHostSession_ = !acknowledged;
        restartCursor();
        cursorConnection_.reset();
        cursorBootstrap_.reset();
        // The streams are taken out under the lock and finished after it is released. A
        // termination callback that comes back through removeSubscriber() then finds nothing left
        // to erase.
        subscribers.swap(subscribers_);
    }
    for (auto& [id, stream] : subscribers) {
        stream->finish();
    }
}

// Does nothing unless the host is connected, someone subscribes and no pump handle exists. A pump
// that was asked to stop but has not ended yet still counts as existing; pumpLoop() calls this
// again as it ends, so a subscriber who arrived in that gap is still served.
void ProjectRuntimeConnector::startEventPumpIfNeeded() {
    std::lock_guard lock(mutex_);
    if (!isConnectedToHost_ || subscribers_.empty() || eventTask_) {
        return;
    }
    const std::uint64_t pumpGeneration = ++eventPumpGeneration_;
    eventTask_ = std::make_unique<std::jthread>([this, pumpGeneration](std::stop_token stop) {
        pumpLoop(std::move(stop), pumpGeneration);
    });
}

// Takes the handles out under the lock but joins without it, because the pump needs mutex_ to
// reach its end; a caller must not hold the lock either. Advancing the pump generation tells the
// ending pump that its handle is no longer its own to park. It must not run on the pump thread,
// which cannot join itself.
void ProjectRuntimeConnector::stopEventPump() {
    std::unique_ptr<std::jthread> task;
    std::vector<std::unique_ptr<std::jthread>> finished;
    {
        std::lock_guard lock(mutex_);
        task = std::move(eventTask_);
        ++eventPumpGeneration_;
        finished.swap(finishedPumps_);
    }
    if (task) {
        task->request_stop();
        task.reset();  // joins
    }
    finished.clear();
}

// Each round polls for events after the cursor, drops the ones already delivered and passes on the
// rest. The loop ends on a stop request, on cancellation or on the first failed poll. Only the
// failed poll marks the connection as lost and tells the subscribers; a deliberate stop stays
// silent, even if the poll failed because of it.
void ProjectRuntimeConnector::pumpLoop(std::stop_token stop, std::uint64_t pumpGeneration) {
    std::mutex sleepMutex;
    std::condition_variable_any sleeper;
    while (!stop.stop_requested()) {
        std::uint64_t after = 0;
        std::uint64_t epoch = 0;
        {
            // Cursor and epoch are read together, so that the reply can later be matched to the
            // numbering it was asked for.
            std::lock_guard lock(mutex_);
            after = latestSequence_;
            epoch = cursorEpoch_;
        }
        std::exception_ptr failure;
        std::optional<MirelRuntimeEventBatch> batch;
        try {
            const auto payload =
                client_->perform(MirelRuntimeEventPoll{projectID_, after, 128}, stop);
            const auto* events = std::get_if<MirelRuntimeEventBatch>(&payload);
            if (events == nullptr || events->projectID != projectID_) {
                throw protocolFailure();
            }
            batch = *events;
        } catch (const support::OperationCancelled&) {
            break;
        } catch (...) {
            failure = std::current_exception();
        }
        if (stop.stop_requested()) {
            break;
        }
        if (failure) {
            {
                std::lock_guard lock(mutex_);
                isConnectedToHost_ = false;
                requiresFreshHostSession_ = true;
            }
            emitDisconnected(failure, stop);
            break;
        }
        bool restarted = false;
        std::vector<ProjectConversationEvent> fresh;
        {
            std::lock_guard lock(mutex_);
            if (epoch != cursorEpoch_) {
                // The cursor restarted while this poll was under way: its answer belongs to the
                // old numbering and is polled again from the new cursor.
                continue;
            }
            // For example, if the cursor is 40 and an empty reply reports 3 as its latest
            // sequence, the cursor returns to 0 and the next poll fetches events 1 to 3 if the
            // host still has them.
            if (batch->events.empty() && batch->latestSequence < after) {
                // The host numbers below the cursor: its session started afresh.
                restartCursor();
                restarted = true;
            } else {
                for (const auto& event : batch->events) {
                    // The cursor also moves past events that are dropped as duplicates; otherwise
                    // the same ones would be polled again and again.
                    latestSequence_ = std::max(latestSequence_, event.sequence);
                    if (rememberDelivered(event.id)) {
                        fresh.push_back(event);
                    }
                }
                latestSequence_ = std::max(latestSequence_, batch->latestSequence);
            }
        }
        // Delivered outside the lock: a busy consumer slows this pump, not the connector's calls.
        for (const auto& event : fresh) {
            if (stop.stop_requested()) {
                break;
            }
            yieldToSubscribers(event, stop);
        }
        // Only an empty reply leads to a pause. After events, or after a cursor restart, the next
        // poll follows at once, since more may be waiting. Nothing notifies the sleeper and its
        // predicate is always false, so the wait ends after 120 ms or on a stop request.
        if (batch->events.empty() && !restarted) {
            std::unique_lock sleepLock(sleepMutex);
            sleeper.wait_for(sleepLock, stop, 120ms, [] { return false; });
        }
    }
    std::lock_guard lock(mutex_);
    // A thread cannot join itself, so the pump parks its own handle for stopEventPump() to join
    // later. The generation check keeps it from taking the handle of a newer pump. With eventTask_
    // empty again, a new pump can start if there are subscribers and the connection still stands.
    if (eventPumpGeneration_ == pumpGeneration && eventTask_) {
        finishedPumps_.push_back(std::move(eventTask_));
        startEventPumpIfNeeded();
    }
}

void ProjectRuntimeConnector::removeSubscriber(const std::string& id) {
    std::lock_guard lock(mutex_);
    subscribers_.erase(id);
    // The pump is only asked to stop, not joined, so this can also be called from the pump thread.
    if (subscribers_.empty() && eventTask_) {
        eventTask_->request_stop();
    }
}

void ProjectRuntimeConnector::emitDisconnected(const std::exception_ptr& error,
                                               std::stop_token stop) {
    std::optional<ProjectConversationFailure> failure;
    // Rethrowing is the way to get the type back out of the exception_ptr. A conversation failure
    // keeps its own code and message; anything else is reported as a protocol failure.
    try {
        std::rethrow_exception(error);
    } catch (const ProjectConversationFailure& conversationFailure) {
        failure = conversationFailure;
    } catch (...) {
        failure = protocolFailure();
    }
    ProjectConversationEvent event;
    event.id = makeRuntimeEventID();
    // Made here, not by the host: it takes no place in the host's numbering (and so does not
    // move the poll cursor past a host event).
    event.sequence = 0;
    event.projectID = projectID_;
    event.kind = ProjectConversationEventKind::runtimeDisconnected;
    event.createdAt = std::chrono::system_clock::now();
    event.turnState = ProjectConversationTurnState::disconnected;
    event.failure = failure;
    yieldToSubscribers(event, std::move(stop));
}

void ProjectRuntimeConnector::yieldToSubscribers(const ProjectConversationEvent& event,
                                                 std::stop_token stop) {
    ConversationEventSubscribers current;
    {
        std::lock_guard lock(mutex_);
        // Delivery works on a copy of the map, so streams can be added or removed meanwhile.
        // Closed ones are then erased by ID rather than by writing the copy back, which would lose
        // a subscriber who joined during the delivery.
        current = subscribers_;
    }
    if (stop.stop_requested()) {
        return;
    }
    const std::vector<std::string> closed = closedConversationSubscriberIDs(event, current);
    std::lock_guard lock(mutex_);
    for (const std::string& id : closed) {
        subscribers_.erase(id);
        if (subscribers_.empty() && eventTask_) {
            eventTask_->request_stop();
        }
    }
}

// The new epoch makes the pump discard a reply to a poll sent before the restart. Callers may
// already hold mutex_, so it has to be a mutex the same thread can lock again. The remembered
// event IDs are kept on purpose: they filter out events that the host sends again from the start.
void ProjectRuntimeConnector::restartCursor() {
    std::lock_guard lock(mutex_);
    latestSequence_ = 0;
    ++cursorEpoch_;
}

// Returns true only the first time an ID is seen. The set answers the lookup and the queue keeps
// the order of arrival, so the two must change together. The 2049th distinct ID pushes out the
// oldest one, which would count as new if it came again.
bool ProjectRuntimeConnector::rememberDelivered(const std::string& eventID) {
    // The host keeps at most 1024 events of a session; twice that many identifiers cover any
    // overlap between an old cursor and a restarted one.
    constexpr std::size_t kRememberedEvents = 2048;
    std::lock_guard lock(mutex_);
    if (!delivered_.insert(eventID).second) {
        return false;
    }
    deliveredOrder_.push_back(eventID);
    while (deliveredOrder_.size() > kRememberedEvents) {
        delivered_.erase(deliveredOrder_.front());
        deliveredOrder_.pop_front();
    }
    return true;
}

ProjectRuntimeConnectorProvider::ProjectRuntimeConnectorProvider(BootstrapFactory bootstrap,
                                                                 ClientFactory clientFactory)
    : bootstrap_(std::move(bootstrap)), clientFactory_(std::move(clientFactory)) {
    if (!clientFactory_) {
        clientFactory_ = [] { return std::make_shared<MirelRuntimeHostClient>(); };
    }
}

// The connector is created on the first request for a project and shared by later ones. Its
// bootstrap callback captures copies of the factory and the ID instead of the provider, so a
// connector may outlive the provider.
std::shared_ptr<RuntimeConnector> ProjectRuntimeConnectorProvider::connector(
    const std::string& projectID) {
    std::lock_guard lock(mutex_);
    auto& slot = connectors_[projectID];
    if (!slot) {
        auto bootstrap = bootstrap_;
        slot = std::make_shared<ProjectRuntimeConnector>(
            projectID, [bootstrap, projectID] { return bootstrap(projectID); }, clientFactory_());
    }
    return slot;
}

// The entry is removed under the lock, but shutdown() runs after its release, since it waits for
// the pump and the host and would otherwise block lookups for other projects. A later connector()
// call for the same project creates a new one. Returns false if the project has no connector.
bool ProjectRuntimeConnectorProvider::closeConnector(const std::string& projectID) {
    std::shared_ptr<ProjectRuntimeConnector> connector;
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found == connectors_.end()) {
            return false;
        }
        connector = std::move(found->second);
        connectors_.erase(found);
    }
    connector->shutdown();
    return true;
}

}  // namespace mirel::agent
