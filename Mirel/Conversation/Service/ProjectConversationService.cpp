#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include <algorithm>

#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using agent::ProjectConversationEventKind;
using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationCommandKind;
using State = ProjectConversationTurnState;
using EventKind = ProjectConversationEventKind;
namespace Bounds = agent::ProjectConversationBounds;

namespace {

RuntimeDate now() {
    return std::chrono::system_clock::now();
}

ProjectConversationFailure busyFailure() {
    return {Code::conversationBusy, "This project already has an active conversation turn.", false,
            true, "Stop or wait for the current turn before starting another."};
}
ProjectConversationFailure sessionClosedFailure() {
    return {Code::cancelled, "The project conversation session was closed.", true, false,
            "Reopen the project and retry."};
}
ProjectConversationFailure turnNotActiveFailure() {
    return {Code::turnNotActive, "The requested conversation turn is no longer active.", false,
            true, "Refresh the conversation before retrying."};
}
ProjectConversationFailure outcomeUnknownFailure() {
    return {Code::operationOutcomeUnknown,
            "Mirel cannot safely determine whether this command already ran.", false, false,
            "Inspect the current state, then use a new request identifier."};
}
ProjectConversationFailure reusedFailure() {
    return {Code::requestIDReused,
            "This conversation request identifier was already used with different input.", false,
            true, "Create a new request identifier and retry."};
}
ProjectConversationFailure differentRequestFailure() {
    return {Code::runtimeProtocolError,
            "Mirel received a Runtime Host response for a different request.", true, false,
            "Restart the Codex connection."};
}
ProjectConversationFailure receiptKindFailure() {
    return {Code::sideStoreCorrupt, "A stored conversation command receipt is invalid.", false,
            true, "Clear the project conversation before retrying."};
}
ProjectConversationFailure tooFrequentFailure() {
    return {Code::sideStoreConflict,
            "The project conversation changed too frequently to save safely.", true, true,
            "Retry the conversation operation."};
}
ProjectConversationFailure staleTurnFailure() {
    return {Code::runtimeUnavailable, "The previous Codex turn is no longer connected.", true,
            false, "Start a new turn to continue."};
}
ProjectConversationFailure streamEndedFailure() {
    return {Code::runtimeUnavailable, "The Codex event connection ended before the turn finished.",
            true, false, "Start a new turn to continue."};
}
ProjectConversationFailure watchdogFailure() {
    return {Code::runtimeRequestTimedOut,
            "Codex did not confirm that the turn stopped before the cancellation deadline.", true,
            false,
            "The Codex session was closed to contain the unknown outcome. Start a new turn to "
            "continue."};
}

bool isTerminalKind(EventKind kind) {
    return kind == EventKind::runtimeDisconnected || kind == EventKind::turnCompleted ||
           kind == EventKind::failed;
}

const ProjectConversationTurnRecord* firstTurn(const ProjectConversationSnapshot& snapshot,
                                               const std::string& id) {
    for (const auto& turn : snapshot.turns) {
        if (turn.id == id) {
            return &turn;
        }
    }
    return nullptr;
}

// Joins a thread, or lets it go when it is the calling one.
void retireThread(const std::shared_ptr<std::jthread>& thread) {
    if (!thread || !thread->joinable()) {
        return;
    }
    thread->request_stop();
    if (thread->get_id() == std::this_thread::get_id()) {
        thread->detach();
    } else {
        thread->join();
    }
}

agent::ProjectConversationEvent syntheticEvent(const std::string& projectID, EventKind kind,
                                               std::optional<std::string> threadID,
                                               std::optional<std::string> turnID,
                                               ProjectConversationFailure failure) {
    agent::ProjectConversationEvent event;
    event.id = makeConversationEventID();
    event.sequence = 0;
    event.projectID = projectID;
    event.runtimeThreadID = std::move(threadID);
    event.runtimeTurnID = std::move(turnID);
    event.kind = kind;
    event.createdAt = now();
    event.turnState = State::disconnected;
    event.failure = std::move(failure);
    return event;
}

}  // namespace

// ---- construction ----

std::shared_ptr<ProjectConversationService> ProjectConversationService::make(
    std::shared_ptr<ProjectConversationStoring> store,
    std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
    std::shared_ptr<ProjectConversationAttachmentPreparing> attachmentPreparer, Options options) {
    return std::shared_ptr<ProjectConversationService>(new ProjectConversationService(
        std::move(store), std::move(connectorProvider), std::move(attachmentPreparer), options));
}

ProjectConversationService::ProjectConversationService(
    std::shared_ptr<ProjectConversationStoring> store,
    std::shared_ptr<agent::RuntimeConnectorProviding> connectorProvider,
    std::shared_ptr<ProjectConversationAttachmentPreparing> attachments, Options options)
    : store_(std::move(store)),
      connectorProvider_(std::move(connectorProvider)),
      attachmentPreparer_(std::move(attachments)),
      options_(options) {}

ProjectConversationService::~ProjectConversationService() {
    std::vector<std::shared_ptr<std::jthread>> threads;
    std::vector<std::shared_ptr<agent::ConversationEventStream>> streams;
    {
        std::lock_guard lock(mutex_);
        for (auto& [project, pump] : runtimeEventTasks_) {
            streams.push_back(pump.stream);
            threads.push_back(pump.thread);
        }
        for (auto& [project, watchdog] : cancellationWatchdogs_) {
            threads.push_back(watchdog.timer);
        }
        threads.insert(threads.end(), retiredThreads_.begin(), retiredThreads_.end());
        runtimeEventTasks_.clear();
        cancellationWatchdogs_.clear();
        retiredThreads_.clear();
    }
    for (const auto& stream : streams) {
        stream->cancel();
    }
    for (const auto& thread : threads) {
        retireThread(thread);
    }
}

// ---- state queries ----

std::optional<ProjectConversationService::ActiveTurn> ProjectConversationService::activeTurn(
    const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = activeTurns_.find(projectID);
    return found == activeTurns_.end() ? std::nullopt : std::optional(found->second);
}
bool ProjectConversationService::hasCancellationWatchdog(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return cancellationWatchdogs_.count(projectID) != 0;
}
bool ProjectConversationService::hasEventPump(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return runtimeEventTasks_.count(projectID) != 0;
}
std::size_t ProjectConversationService::subscriberCount(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(projectID);
    return found == subscribers_.end() ? 0 : found->second.size();
}
std::size_t ProjectConversationService::commandExecutionCount() const {
    std::lock_guard lock(mutex_);
    return commandExecutions_.size();
}

std::uint64_t ProjectConversationService::generation(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = sessionGenerations_.find(projectID);
    return found == sessionGenerations_.end() ? 0 : found->second;
}

void ProjectConversationService::validateSessionGeneration(std::uint64_t generation,
                                                           const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    if (closingProjects_.count(projectID) != 0 || this->generation(projectID) != generation) {
        throw sessionClosedFailure();
    }
}

// ---- failures and fingerprints ----

ProjectConversationFailure ProjectConversationService::mappedFailure(std::exception_ptr error,
                                                                     bool projectUnchanged) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectConversationFailure& failure) {
        return failure;
    } catch (const support::OperationCancelled&) {
        return {Code::cancelled, "The Codex operation was cancelled.", true, projectUnchanged,
                "Retry when ready."};
    } catch (...) {
        return {Code::runtimeFailed, "Codex could not complete the conversation operation.", true,
                projectUnchanged, "Check the local Codex installation and retry."};
    }
}

std::string ProjectConversationService::encodePersistentFingerprint(
    const scene::JSONValue& request) {
    return support::sha256Hex(scene::LosslessJSONValueCodec::encode(request, false));
}

std::string ProjectConversationService::requestFingerprint(
    const StartProjectConversationTurnRequest& request) {
    scene::JSONObject input{{"text", scene::JSONValue(request.text)}};
    if (request.modelID) {
        input.set("modelID", scene::JSONValue(*request.modelID));
    }
    if (request.reasoningEffort) {
        input.set("reasoningEffort", scene::JSONValue(*request.reasoningEffort));
    }
    if (!request.attachments.empty()) {
        scene::JSONArray attachments;
        for (const auto& attachment : request.attachments) {
            attachments.push_back(toJSON(attachment));
        }
        input.set("attachments", scene::JSONValue(std::move(attachments)));
    }
    return encodePersistentFingerprint(scene::JSONValue(std::move(input)));
}

std::optional<StartProjectConversationTurnResult> ProjectConversationService::replayedResult(
    const StartProjectConversationTurnRequest& request, const std::string& fingerprint,
    const ProjectConversationSnapshot& snapshot) {
    for (auto turn = snapshot.turns.rbegin(); turn != snapshot.turns.rend(); ++turn) {
        if (turn->requestID != request.requestID) {
            continue;
        }
        if (turn->requestFingerprint != fingerprint) {
            throw reusedFailure();
        }
        return StartProjectConversationTurnResult{request.projectID,
                                                  request.requestID,
                                                  AgentRuntimeID::codex,
                                                  turn->runtimeThreadID,
                                                  turn->runtimeTurnID,
                                                  turn->state,
                                                  true};
    }
    return std::nullopt;
}

// ---- snapshots ----

ProjectConversationSnapshot ProjectConversationService::snapshot(const std::string& projectID) {
    if (auto stored = store_->load(projectID)) {
        return *stored;
    }
    return ProjectConversationSnapshot::empty(projectID, now());
}

std::optional<ProjectConversationSnapshot> ProjectConversationService::mutateSnapshot(
    const std::string& projectID, const SnapshotTransform& transform) {
    std::lock_guard commit(commitMutex_);
    for (int attempt = 0;; ++attempt) {
        const ProjectConversationSnapshot loaded = snapshot(projectID);
        std::optional<ProjectConversationSnapshot> next;
        {
            std::lock_guard lock(mutex_);
            next = transform(loaded);
        }
        if (!next) {
            return std::nullopt;
        }
        if (*next == loaded) {
            return loaded;
        }
        try {
            return store_->compareAndSwap(*next, loaded.storageRevision.value_or(0));
        } catch (const ProjectConversationFailure& failure) {
            if (failure.code != Code::sideStoreConflict) {
                throw;
            }
            if (attempt >= 7) {
                throw tooFrequentFailure();
            }
        }
    }
}

ProjectConversationSnapshot ProjectConversationService::snapshotRecoveringStaleTurn(
    const std::string& projectID) {
    const ProjectConversationSnapshot current = snapshot(projectID);
    {
        std::lock_guard lock(mutex_);
        if (activeTurns_.count(projectID) != 0 || !current.activeTurn()) {
            return current;
        }
    }
    const auto committed = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto stale = s.activeTurn();
            if (activeTurns_.count(projectID) != 0 || !stale) {
                return s;
            }
            const RuntimeDate time = now();
            ProjectConversationSnapshot next = s;
            for (auto& turn : next.turns) {
                if (turn.id != stale->id) {
                    continue;
                }
                if (stale->runtimeThreadID) {
                    turn.runtimeThreadID = stale->runtimeThreadID;
                }
                if (stale->runtimeTurnID) {
                    turn.runtimeTurnID = stale->runtimeTurnID;
                }
                turn.completedAt = time;
                turn.state = State::disconnected;
                turn.failure = staleTurnFailure();
            }
            if (stale->runtimeThreadID) {
                next.runtimeThreadID = stale->runtimeThreadID;
            }
            next.updatedAt = time;
            return next.finalizingRunningTools(stale->id, State::disconnected,
                                               staleTurnFailure().message, time);
        });
    return committed.value_or(current);
}

LoadProjectConversationResult ProjectConversationService::load(const std::string& projectID) {
    Bounds::validateProjectID(projectID);
    return {snapshotRecoveringStaleTurn(projectID)};
}

// ---- connection ----

std::shared_ptr<agent::RuntimeConnector> ProjectConversationService::connector(
    const std::string& projectID) {
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found != connectors_.end()) {
            return found->second;
        }
    }
    auto made = connectorProvider_->connector(projectID);
    if (!made || made->projectID() != projectID) {
        throw ProjectConversationFailure(
            Code::internalError, "The runtime connector was created for a different project.",
            false, true, "Close and reopen the project.");
    }
    std::lock_guard lock(mutex_);
    const auto [entry, inserted] = connectors_.emplace(projectID, made);
    return entry->second;
}

ConnectProjectConversationResult ProjectConversationService::connectProjectConversation(
    const ConnectProjectConversationRequest& request, std::stop_token stop) {
    Bounds::validateProjectID(request.projectID);
    std::uint64_t recorded = 0;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(request.projectID) != 0) {
            throw busyFailure();
        }
        recorded = generation(request.projectID);
    }
    try {
        const auto runtime = connector(request.projectID);
        validateSessionGeneration(recorded, request.projectID);
        ensureRuntimeEventPump(runtime, request.projectID);
        const agent::RuntimeConnectResult result = runtime->connect({request.projectID}, stop);
        validateSessionGeneration(recorded, request.projectID);
        if (result.projectID != request.projectID) {
            throw differentRequestFailure();
        }
        return {result.projectID, result.runtimeID, result.protocolVersion};
    } catch (...) {
        throw mappedFailure(std::current_exception(), true);
    }
}

void ProjectConversationService::stopPump(const std::string& projectID) {
    Pump pump;
    {
        std::lock_guard lock(mutex_);
        const auto found = runtimeEventTasks_.find(projectID);
        if (found == runtimeEventTasks_.end()) {
            return;
        }
        pump = found->second;
        runtimeEventTasks_.erase(found);
    }
    if (pump.thread) {
        pump.thread->request_stop();
    }
    retireThread(pump.thread);
    if (pump.stream) {
        pump.stream->cancel();
    }
}

void ProjectConversationService::closeConnector(const std::string& projectID) {
    std::shared_ptr<agent::RuntimeConnector> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found != connectors_.end()) {
            removed = found->second;
            connectors_.erase(found);
        }
    }
    const bool closed = connectorProvider_->closeConnector(projectID);
    if (!closed && removed) {
        removed->shutdown();
    }
}

CloseProjectConversationSessionResult ProjectConversationService::closeConversationSession(
    const CloseProjectConversationSessionRequest& request) {
    const std::string& projectID = request.projectID;
    Bounds::validateProjectID(projectID);
    {
        std::lock_guard lock(mutex_);
        if (!closingProjects_.insert(projectID).second) {
            throw busyFailure();
        }
        ++sessionGenerations_[projectID];
    }
    cancelCancellationWatchdog(projectID, std::nullopt);
    stopPump(projectID);
    {
        std::lock_guard lock(mutex_);
        activeTurns_.erase(projectID);
    }
    std::exception_ptr recoveryError;
    try {
        snapshotRecoveringStaleTurn(projectID);
    } catch (...) {
        recoveryError = std::current_exception();
    }
    std::shared_ptr<agent::RuntimeConnector> removed;
    {
        std::lock_guard lock(mutex_);
        const auto found = connectors_.find(projectID);
        if (found != connectors_.end()) {
            removed = found->second;
            connectors_.erase(found);
        }
    }
    const bool providerClosed = connectorProvider_->closeConnector(projectID);
    if (!providerClosed && removed) {
        removed->shutdown();
    }
    agent::ConversationEventSubscribers subscribers;
    {
        std::lock_guard lock(mutex_);
        const auto found = subscribers_.find(projectID);
        if (found != subscribers_.end()) {
            subscribers = std::move(found->second);
            subscribers_.erase(found);
        }
    }
    for (const auto& [id, stream] : subscribers) {
        stream->finish();
    }
    std::vector<std::shared_ptr<std::jthread>> retired;
    {
        std::lock_guard lock(mutex_);
        for (auto entry = commandExecutions_.begin(); entry != commandExecutions_.end();) {
            entry = std::get<0>(entry->first) == projectID ? commandExecutions_.erase(entry)
                                                           : std::next(entry);
        }
        std::erase_if(completedCommandOrder_,
                      [&](const CommandKey& key) { return std::get<0>(key) == projectID; });
        closingProjects_.erase(projectID);
        retired.swap(retiredThreads_);
    }
    for (const auto& thread : retired) {
        retireThread(thread);
    }
    if (recoveryError) {
        std::rethrow_exception(recoveryError);
    }
    return {projectID, removed != nullptr || providerClosed};
}

// ---- events ----

void ProjectConversationService::ensureRuntimeEventPump(
    const std::shared_ptr<agent::RuntimeConnector>& runtime, const std::string& projectID) {
    std::uint64_t recorded = 0;
    {
        std::lock_guard lock(mutex_);
        if (runtimeEventTasks_.count(projectID) != 0) {
            return;
        }
        recorded = generation(projectID);
    }
    auto stream = runtime->eventStream({projectID});
    std::lock_guard lock(mutex_);
    // A concurrent start (a connect and a turn start) installed its pump meanwhile: keep that one.
    if (runtimeEventTasks_.count(projectID) != 0 || generation(projectID) != recorded) {
        stream->cancel();
        return;
    }
    Pump pump;
    pump.generation = recorded;
    pump.stream = stream;
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    pump.thread =
        std::make_shared<std::jthread>([weak, projectID, recorded, stream](std::stop_token stop) {
            pumpLoop(weak, projectID, recorded, stream, stop);
        });
    runtimeEventTasks_[projectID] = pump;
}

void ProjectConversationService::pumpLoop(std::weak_ptr<ProjectConversationService> weak,
                                          std::string projectID, std::uint64_t generation,
                                          std::shared_ptr<agent::ConversationEventStream> stream,
                                          std::stop_token stop) {
    while (auto event = stream->next(stop)) {
        if (stop.stop_requested()) {
            return;
        }
        if (event->projectID != projectID) {
            continue;
        }
        const auto service = weak.lock();
        if (!service) {
            continue;
        }
        {
            std::lock_guard lock(service->mutex_);
            if (service->generation(projectID) != generation ||
                service->closingProjects_.count(projectID) != 0) {
                continue;
            }
        }
        service->receiveRuntimeEvent(*event);
    }
    if (stop.stop_requested()) {
        return;
    }
    if (const auto service = weak.lock()) {
        service->runtimeEventPumpDidFinish(projectID, generation, true);
    }
}

void ProjectConversationService::runtimeEventPumpDidFinish(const std::string& projectID,
                                                           std::uint64_t generation,
                                                           bool endedUnexpectedly) {
    std::optional<ProjectConversationEvent> synthetic;
    {
        std::lock_guard lock(mutex_);
        if (this->generation(projectID) != generation) {
            return;
        }
        const auto found = runtimeEventTasks_.find(projectID);
        if (found != runtimeEventTasks_.end()) {
            retiredThreads_.push_back(found->second.thread);
            runtimeEventTasks_.erase(found);
        }
        const auto active = activeTurns_.find(projectID);
        if (endedUnexpectedly && closingProjects_.count(projectID) == 0 &&
            active != activeTurns_.end()) {
            synthetic = syntheticEvent(projectID, EventKind::runtimeDisconnected,
                                       active->second.runtimeThreadID, active->second.runtimeTurnID,
                                       streamEndedFailure());
        }
    }
    if (synthetic) {
        receiveRuntimeEvent(*synthetic);
    }
}

std::optional<std::string> ProjectConversationService::localTurnID(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& snapshot) const {
    std::lock_guard lock(mutex_);
    const auto active = activeTurns_.find(event.projectID);
    if (active != activeTurns_.end() && (!event.runtimeTurnID || !active->second.runtimeTurnID ||
                                         *event.runtimeTurnID == *active->second.runtimeTurnID)) {
        return active->second.localTurnID;
    }
    if (!event.runtimeTurnID) {
        return std::nullopt;
    }
    for (auto turn = snapshot.turns.rbegin(); turn != snapshot.turns.rend(); ++turn) {
        if (turn->runtimeTurnID == event.runtimeTurnID) {
            return turn->id;
        }
    }
    return std::nullopt;
}

ProjectConversationSnapshot ProjectConversationService::persistedSnapshot(
    const ProjectConversationEvent& event, const std::string& local,
    const ProjectConversationSnapshot& snapshot) const {
    const RuntimeDate time = now();
    ProjectConversationSnapshot next = snapshot;
    const auto updateTurn = [&](State state, std::optional<RuntimeDate> completedAt,
                                std::optional<ProjectConversationFailure> failure) {
        for (auto& turn : next.turns) {
            if (turn.id != local) {
                continue;
            }
            if (event.runtimeThreadID) {
                turn.runtimeThreadID = event.runtimeThreadID;
            }
            if (event.runtimeTurnID) {
                turn.runtimeTurnID = event.runtimeTurnID;
            }
            turn.state = state;
            turn.completedAt = completedAt;
            turn.failure = failure;
        }
        if (event.runtimeThreadID) {
            next.runtimeThreadID = event.runtimeThreadID;
        }
        next.updatedAt = time;
    };
    const auto failureMessage = [&]() -> std::optional<std::string> {
        return event.failure ? std::optional(event.failure->message) : std::nullopt;
    };
    switch (event.kind) {
        case EventKind::runtimeConnected:
        case EventKind::assistantTextDelta:
        case EventKind::warning:
            return snapshot;
        case EventKind::runtimeDisconnected:
            updateTurn(State::disconnected, event.createdAt, event.failure);
            return next.finalizingRunningTools(local, State::disconnected, failureMessage(),
                                               event.createdAt);
        case EventKind::turnStarted:
            updateTurn(State::running, std::nullopt, std::nullopt);
            return next;
        case EventKind::assistantMessageCompleted: {
            if (!event.text) {
                return snapshot;
            }
            try {
                Bounds::validateMessage(*event.text);
            } catch (const ProjectConversationFailure&) {
                return snapshot;
            }
            const std::string id = "assistant_" + event.itemID.value_or(event.id);
            for (const auto& message : snapshot.messages) {
                if (message.id == id) {
                    return snapshot;
                }
            }
            ProjectConversationMessage message;
            message.id = id;
            message.turnID = local;
            message.role = ProjectConversationMessageRole::assistant;
            message.text = *event.text;
            message.createdAt = event.createdAt;
            next.messages.push_back(std::move(message));
            if (next.messages.size() > ProjectConversationSnapshot::kMaximumMessages) {
                next.messages.erase(
                    next.messages.begin(),
                    next.messages.end() -
                        static_cast<std::ptrdiff_t>(ProjectConversationSnapshot::kMaximumMessages));
            }
            next.updatedAt = event.createdAt;
            return next;
        }
        case EventKind::toolStarted:
        case EventKind::toolCompleted:
            if (!event.tool) {
                return snapshot;
            }
            return snapshot.upsertingTool(*event.tool, local, event.createdAt);
        case EventKind::approvalRequested:
            updateTurn(State::awaitingApproval, std::nullopt, std::nullopt);
            return next;
        case EventKind::approvalResolved:
            updateTurn(event.turnState.value_or(State::running), std::nullopt, std::nullopt);
            return next;
        case EventKind::turnCompleted: {
            const State state = event.turnState.value_or(State::completed);
            updateTurn(state, event.createdAt, event.failure);
            return next.finalizingRunningTools(local, state, failureMessage(), event.createdAt);
        }
        case EventKind::failed:
            updateTurn(State::failed, event.createdAt, event.failure);
            return next.finalizingRunningTools(local, State::failed, failureMessage(),
                                               event.createdAt);
    }
    return snapshot;
}

void ProjectConversationService::receiveRuntimeEvent(const ProjectConversationEvent& event) {
    const std::string& projectID = event.projectID;
    if (isTerminalKind(event.kind)) {
        cancelCancellationWatchdog(projectID, event.runtimeTurnID);
    }
    if (event.kind == EventKind::runtimeConnected || event.kind == EventKind::warning) {
        broadcast(event);
        return;
    }
    if (event.kind == EventKind::assistantTextDelta) {
        ProjectConversationSnapshot current;
        try {
            current = snapshot(projectID);
        } catch (...) {
            return;
        }
        const auto local = localTurnID(event, current);
        if (!local) {
            return;
        }
        const auto* record = firstTurn(current, *local);
        if (record != nullptr && isActiveTurnState(record->state)) {
            broadcast(event);
        }
        return;
    }
    std::optional<std::string> resolved;
    std::optional<ProjectConversationSnapshot> produced;
    try {
        produced = mutateSnapshot(projectID,
                                  [&](const ProjectConversationSnapshot& s)
                                      -> std::optional<ProjectConversationSnapshot> {
                                      resolved = localTurnID(event, s);
                                      if (!resolved) {
                                          return std::nullopt;
                                      }
                                      const auto* record = firstTurn(s, *resolved);
                                      if ((record != nullptr && isActiveTurnState(record->state)) ||
                                          isTerminalKind(event.kind)) {
                                          return persistedSnapshot(event, *resolved, s);
                                      }
                                      return std::nullopt;
                                  });
    } catch (...) {
        produced.reset();
    }
    if (!produced) {
        bool broadcastsLoss = false;
        {
            std::lock_guard lock(mutex_);
            broadcastsLoss = event.kind == EventKind::runtimeDisconnected && !event.runtimeTurnID &&
                             activeTurns_.count(projectID) == 0;
        }
        if (broadcastsLoss) {
            broadcast(event);
        }
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        // An ending event ends the live turn only when it is that turn's: a late end of an
        // earlier turn must not make the service forget the turn the runtime is still running.
        if (isTerminalKind(event.kind) && active != activeTurns_.end() && resolved &&
            active->second.localTurnID == *resolved) {
            activeTurns_.erase(active);
        } else if (event.kind == EventKind::turnStarted && active != activeTurns_.end()) {
            if (event.runtimeThreadID) {
                active->second.runtimeThreadID = event.runtimeThreadID;
            }
            if (event.runtimeTurnID) {
                active->second.runtimeTurnID = event.runtimeTurnID;
            }
        }
    }
    broadcast(event);
}

void ProjectConversationService::broadcast(const ProjectConversationEvent& event) {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(event.projectID);
    if (found == subscribers_.end()) {
        return;
    }
    const agent::ConversationEventSubscribers current = found->second;
    const auto closed = agent::closedConversationSubscriberIDs(event, current);
    const auto again = subscribers_.find(event.projectID);
    if (again == subscribers_.end()) {
        return;
    }
    for (const auto& id : closed) {
        again->second.erase(id);
    }
    if (again->second.empty()) {
        subscribers_.erase(again);
    }
}

std::shared_ptr<agent::ConversationEventStream>
ProjectConversationService::observeConversationEvents(
    const agent::ObserveProjectConversationEventsRequest& request) {
    Bounds::validateProjectID(request.projectID);
    auto stream = std::make_shared<agent::ConversationEventStream>(512);
    const std::string id = support::makeLowercaseUUIDString();
    {
        std::lock_guard lock(mutex_);
        subscribers_[request.projectID][id] = stream;
    }
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    const std::string projectID = request.projectID;
    stream->setOnTermination([weak, id, projectID] {
        if (const auto service = weak.lock()) {
            service->removeSubscriber(id, projectID);
        }
    });
    return stream;
}

void ProjectConversationService::removeSubscriber(const std::string& id,
                                                  const std::string& projectID) {
    std::lock_guard lock(mutex_);
    const auto found = subscribers_.find(projectID);
    if (found == subscribers_.end()) {
        return;
    }
    found->second.erase(id);
    if (found->second.empty()) {
        subscribers_.erase(found);
    }
}

void ProjectConversationService::markActiveTurnRunning(const std::string& projectID) {
    ActiveTurn active;
    {
        std::lock_guard lock(mutex_);
        const auto found = activeTurns_.find(projectID);
        if (found == activeTurns_.end()) {
            return;
        }
        active = found->second;
    }
    mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto current = activeTurns_.find(projectID);
            if (current == activeTurns_.end() ||
                current->second.localTurnID != active.localTurnID) {
                return std::nullopt;
            }
            const auto* record = firstTurn(s, active.localTurnID);
            if (record == nullptr || !isActiveTurnState(record->state)) {
                return std::nullopt;
            }
            ProjectConversationSnapshot next = s;
            for (auto& turn : next.turns) {
                if (turn.id != active.localTurnID) {
                    continue;
                }
                if (active.runtimeThreadID) {
                    turn.runtimeThreadID = active.runtimeThreadID;
                }
                if (active.runtimeTurnID) {
                    turn.runtimeTurnID = active.runtimeTurnID;
                }
                turn.state = State::running;
                turn.completedAt.reset();
                turn.failure.reset();
            }
            if (active.runtimeThreadID) {
                next.runtimeThreadID = active.runtimeThreadID;
            }
            next.updatedAt = now();
            return next;
        });
}

// ---- cancellation watchdog ----

void ProjectConversationService::startCancellationWatchdog(const std::string& projectID,
                                                           const ActiveTurn& turn) {
    if (!turn.runtimeThreadID || !turn.runtimeTurnID) {
        return;
    }
    std::shared_ptr<std::jthread> replaced;
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end() || active->second.localTurnID != turn.localTurnID ||
            active->second.runtimeTurnID != turn.runtimeTurnID) {
            return;
        }
        const auto existing = cancellationWatchdogs_.find(projectID);
        if (existing != cancellationWatchdogs_.end()) {
            if (existing->second.localTurnID == turn.localTurnID &&
                existing->second.runtimeTurnID == *turn.runtimeTurnID) {
                return;
            }
            replaced = existing->second.timer;
            cancellationWatchdogs_.erase(existing);
        }
        Watchdog watchdog;
        watchdog.id = support::makeLowercaseUUIDString();
        watchdog.localTurnID = turn.localTurnID;
        watchdog.runtimeThreadID = *turn.runtimeThreadID;
        watchdog.runtimeTurnID = *turn.runtimeTurnID;
        std::weak_ptr<ProjectConversationService> weak = weak_from_this();
        const auto deadline = options_.cancellationDeadline;
        const std::string id = watchdog.id;
        watchdog.timer =
            std::make_shared<std::jthread>([weak, id, projectID, deadline](std::stop_token stop) {
                std::mutex sleepMutex;
                std::condition_variable_any sleeper;
                std::unique_lock sleepLock(sleepMutex);
                sleeper.wait_for(sleepLock, stop, deadline, [] { return false; });
                if (stop.stop_requested()) {
                    return;
                }
                if (const auto service = weak.lock()) {
                    service->cancellationWatchdogExpired(id, projectID);
                }
            });
        cancellationWatchdogs_[projectID] = std::move(watchdog);
        if (replaced) {
            replaced->request_stop();
            retiredThreads_.push_back(replaced);
        }
    }
}

void ProjectConversationService::cancelCancellationWatchdog(
    const std::string& projectID, const std::optional<std::string>& runtimeTurnID) {
    std::lock_guard lock(mutex_);
    const auto found = cancellationWatchdogs_.find(projectID);
    if (found == cancellationWatchdogs_.end() ||
        (runtimeTurnID && *runtimeTurnID != found->second.runtimeTurnID)) {
        return;
    }
    found->second.timer->request_stop();
    retiredThreads_.push_back(found->second.timer);
    cancellationWatchdogs_.erase(found);
}

void ProjectConversationService::cancellationWatchdogExpired(const std::string& watchdogID,
                                                             const std::string& projectID) {
    Watchdog watchdog;
    {
        std::lock_guard lock(mutex_);
        const auto found = cancellationWatchdogs_.find(projectID);
        if (found == cancellationWatchdogs_.end() || found->second.id != watchdogID) {
            return;
        }
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end() ||
            active->second.localTurnID != found->second.localTurnID ||
            active->second.runtimeTurnID != found->second.runtimeTurnID) {
            return;
        }
        watchdog = found->second;
        retiredThreads_.push_back(found->second.timer);
        cancellationWatchdogs_.erase(found);
        if (!closingProjects_.insert(projectID).second) {
            return;
        }
    }
    stopPump(projectID);
    {
        std::lock_guard lock(mutex_);
        activeTurns_.erase(projectID);
    }
    closeConnector(projectID);
    const ProjectConversationFailure failure = watchdogFailure();
    const ProjectConversationEvent event =
        syntheticEvent(projectID, EventKind::runtimeDisconnected, watchdog.runtimeThreadID,
                       watchdog.runtimeTurnID, failure);
    bool broadcasts = false;
    try {
        const auto committed = mutateSnapshot(
            projectID,
            [&](const ProjectConversationSnapshot& s)
                -> std::optional<ProjectConversationSnapshot> {
                const auto* record = firstTurn(s, watchdog.localTurnID);
                if (record == nullptr || !isActiveTurnState(record->state) ||
                    (record->runtimeTurnID && *record->runtimeTurnID != watchdog.runtimeTurnID)) {
                    return std::nullopt;
                }
                ProjectConversationSnapshot next = s;
                for (auto& turn : next.turns) {
                    if (turn.id != watchdog.localTurnID) {
                        continue;
                    }
                    turn.runtimeThreadID = watchdog.runtimeThreadID;
                    turn.runtimeTurnID = watchdog.runtimeTurnID;
                    turn.completedAt = event.createdAt;
                    turn.state = State::disconnected;
                    turn.failure = failure;
                }
                next.runtimeThreadID = watchdog.runtimeThreadID;
                next.updatedAt = now();
                return next.finalizingRunningTools(watchdog.localTurnID, State::disconnected,
                                                   failure.message, event.createdAt);
            });
        broadcasts = committed.has_value();
    } catch (...) {
        broadcasts = true;
    }
    if (broadcasts) {
        broadcast(event);
    }
    std::lock_guard lock(mutex_);
    closingProjects_.erase(projectID);
}

// ---- idempotent commands ----

ProjectConversationCommandResult ProjectConversationService::performCommand(
    const CommandKey& key, const CommandInput& input,
    const std::function<ProjectConversationCommandResult(const std::string&)>& operation) {
    std::promise<ProjectConversationCommandResult> promise;
    std::shared_future<ProjectConversationCommandResult> outcome;
    std::string token;
    {
        std::unique_lock lock(mutex_);
        const auto found = commandExecutions_.find(key);
        if (found != commandExecutions_.end()) {
            if (!(found->second.input == input)) {
                throw reusedFailure();
            }
            const auto existing = found->second.outcome;
            lock.unlock();
            return existing.get();
        }
        token = support::makeLowercaseUUIDString();
        outcome = promise.get_future().share();
        commandExecutions_[key] = CommandExecution{token, input, outcome};
    }
    // The promise is always kept: a session closed meanwhile may drop the entry, never the
    // answer a waiting caller holds.
    try {
        if (options_.commandRegistered) {
            options_.commandRegistered(std::get<0>(key));
        }
        promise.set_value(operation(token));
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
    finishCommand(key, token);
    return outcome.get();
}

void ProjectConversationService::finishCommand(const CommandKey& key, const std::string& token) {
    std::lock_guard lock(mutex_);
    const auto found = commandExecutions_.find(key);
    if (found != commandExecutions_.end() && found->second.token == token) {
        completedCommandOrder_.push_back(key);
    }
    while (completedCommandOrder_.size() > options_.retainedCommandExecutions) {
        commandExecutions_.erase(completedCommandOrder_.front());
        completedCommandOrder_.erase(completedCommandOrder_.begin());
    }
}

ProjectConversationService::Reservation ProjectConversationService::reserveCommand(
    Kind kind, const std::string& projectID, const std::string& requestID,
    const std::optional<std::string>& targetID, const std::optional<std::string>& fingerprint,
    const std::string& token) {
    const RuntimeDate time = now();
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(kind, requestID);
            if (!receipt) {
                ProjectConversationCommandReceipt reserved;
                reserved.kind = kind;
                reserved.requestID = requestID;
                reserved.reservationToken = token;
                reserved.targetID = targetID;
                reserved.requestFingerprint = fingerprint;
                reserved.state = ProjectConversationCommandReceiptState::reserved;
                reserved.createdAt = time;
                reserved.updatedAt = time;
                return s.reservingCommand(reserved, time);
            }
            // A clear names no target: its receipt matches when both targets are absent.
            const bool namesTarget =
                receipt->targetID.has_value() || kind == Kind::clearConversation;
            if (namesTarget && receipt->targetID == targetID &&
                receipt->requestFingerprint == fingerprint) {
                if (kind != Kind::respondToApproval &&
                    receipt->state == ProjectConversationCommandReceiptState::completed &&
                    receipt->result) {
                    return s;
                }
                throw outcomeUnknownFailure();
            }
            throw reusedFailure();
        });
    if (!stored) {
        throw outcomeUnknownFailure();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt) {
        throw outcomeUnknownFailure();
    }
    if (receipt->reservationToken == token &&
        receipt->state == ProjectConversationCommandReceiptState::reserved) {
        return {std::pair{token, *stored}, std::nullopt};
    }
    if (receipt->result) {
        return {std::nullopt, receipt->result};
    }
    throw outcomeUnknownFailure();
}

ProjectConversationCommandResult ProjectConversationService::finalize(
    const ProjectConversationCommandResult& result, const std::string& projectID,
    const std::string& requestID, const std::string& token,
    const std::optional<ProjectConversationMessage>& message) {
    const Kind kind = commandKind(result);
    const RuntimeDate time = now();
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(kind, requestID);
            if (!receipt || receipt->reservationToken != token) {
                throw outcomeUnknownFailure();
            }
            ProjectConversationSnapshot next = s;
            if (receipt->state == ProjectConversationCommandReceiptState::completed) {
                if (receipt->result != result) {
                    throw outcomeUnknownFailure();
                }
            } else {
                ProjectConversationCommandReceipt completed = *receipt;
                completed.state = ProjectConversationCommandReceiptState::completed;
                completed.result = result;
                completed.updatedAt = std::max(receipt->createdAt, time);
                next = next.appending(completed, time);
            }
            if (message) {
                next = next.appending(*message, time);
            }
            return next;
        });
    if (!stored) {
        throw outcomeUnknownFailure();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt || receipt->reservationToken != token || receipt->result != result) {
        throw outcomeUnknownFailure();
    }
    if (message && std::none_of(stored->messages.begin(), stored->messages.end(),
                                [&](const auto& m) { return m.requestID == requestID; })) {
        throw outcomeUnknownFailure();
    }
    return *receipt->result;
}

SteerProjectConversationTurnResult ProjectConversationService::steerConversationTurn(
    const SteerProjectConversationTurnRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.runtimeTurnID, Code::runtimeProtocolError);
    Bounds::validateMessage(request.text);
    const auto result =
        performCommand({request.projectID, Kind::steerTurn, request.requestID}, request,
                       [&](const std::string& token) { return executeSteer(request, token); });
    if (const auto* steer = std::get_if<SteerProjectConversationTurnResult>(&result)) {
        return *steer;
    }
    throw receiptKindFailure();
}

ProjectConversationCommandResult ProjectConversationService::executeSteer(
    const SteerProjectConversationTurnRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0 ||
            cancellationWatchdogs_.count(projectID) != 0) {
            throw busyFailure();
        }
    }
    const ProjectConversationSnapshot current = snapshot(projectID);
    if (!current.commandReceipt(Kind::steerTurn, request.requestID)) {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end() || active->second.runtimeTurnID != request.runtimeTurnID) {
            throw turnNotActiveFailure();
        }
        const auto* record = firstTurn(current, active->second.localTurnID);
        if (record == nullptr ||
            (record->state != State::starting && record->state != State::running)) {
            throw turnNotActiveFailure();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::steerTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    ActiveTurn active;
    {
        std::lock_guard lock(mutex_);
        const auto found = activeTurns_.find(projectID);
        if (found == activeTurns_.end() || found->second.runtimeTurnID != request.runtimeTurnID ||
            !found->second.runtimeThreadID) {
            throw turnNotActiveFailure();
        }
        active = found->second;
    }
    const RuntimeDate messageTime = now();
    try {
        const auto runtime = connector(projectID);
        const auto answer =
            runtime->steerTurn({projectID, request.requestID, *active.runtimeThreadID,
                                request.runtimeTurnID, request.text});
        if (answer.projectID != projectID || answer.requestID != request.requestID ||
            answer.turnID != request.runtimeTurnID || !answer.accepted) {
            throw differentRequestFailure();
        }
        ProjectConversationMessage message;
        message.id = makeConversationMessageID();
        message.requestID = request.requestID;
        message.turnID = active.localTurnID;
        message.role = ProjectConversationMessageRole::user;
        message.text = request.text;
        message.createdAt = messageTime;
        return finalize(SteerProjectConversationTurnResult{projectID, request.requestID,
                                                           request.runtimeTurnID, true},
                        projectID, request.requestID, token, message);
    } catch (...) {
        throw outcomeUnknownFailure();
    }
}

CancelProjectConversationTurnResult ProjectConversationService::cancelConversationTurn(
    const CancelProjectConversationTurnRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.runtimeTurnID, Code::runtimeProtocolError);
    const auto result =
        performCommand({request.projectID, Kind::cancelTurn, request.requestID}, request,
                       [&](const std::string& token) { return executeCancel(request, token); });
    if (const auto* cancel = std::get_if<CancelProjectConversationTurnResult>(&result)) {
        return *cancel;
    }
    throw receiptKindFailure();
}

ProjectConversationCommandResult ProjectConversationService::executeCancel(
    const CancelProjectConversationTurnRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw busyFailure();
        }
    }
    const ProjectConversationSnapshot current = snapshot(projectID);
    if (!current.commandReceipt(Kind::cancelTurn, request.requestID)) {
        bool admitted = false;
        {
            std::lock_guard lock(mutex_);
            admitted = activeTurns_.count(projectID) != 0;
        }
        admitted = admitted ||
                   std::any_of(current.turns.begin(), current.turns.end(), [&](const auto& turn) {
                       return turn.runtimeTurnID == request.runtimeTurnID &&
                              !isActiveTurnState(turn.state);
                   });
        if (!admitted) {
            throw turnNotActiveFailure();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::cancelTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    std::optional<ActiveTurn> active;
    {
        std::lock_guard lock(mutex_);
        const auto found = activeTurns_.find(projectID);
        if (found != activeTurns_.end()) {
            active = found->second;
        }
    }
    try {
        bool requested = false;
        if (active) {
            if (active->runtimeTurnID != request.runtimeTurnID || !active->runtimeThreadID) {
                throw turnNotActiveFailure();
            }
            const auto runtime = connector(projectID);
            const auto answer = runtime->interruptTurn(
                {projectID, request.requestID, *active->runtimeThreadID, request.runtimeTurnID});
            if (answer.projectID != projectID || answer.requestID != request.requestID ||
                answer.turnID != request.runtimeTurnID) {
                throw differentRequestFailure();
            }
            if (answer.accepted) {
                startCancellationWatchdog(projectID, *active);
            }
            requested = answer.accepted;
        } else {
            const auto& stored = reservation.reserved->second;
            requested =
                std::any_of(stored.turns.begin(), stored.turns.end(), [&](const auto& turn) {
                    return turn.runtimeTurnID == request.runtimeTurnID &&
                           isActiveTurnState(turn.state);
                });
        }
        return finalize(CancelProjectConversationTurnResult{projectID, request.requestID,
                                                            request.runtimeTurnID, requested},
                        projectID, request.requestID, token);
    } catch (...) {
        throw outcomeUnknownFailure();
    }
}

RespondToProjectConversationApprovalResult
ProjectConversationService::respondToConversationApproval(
    const RespondToProjectConversationApprovalRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.approvalID, Code::runtimeProtocolError);
    Bounds::validateApprovalResponse(request.response);
    const auto result =
        performCommand({request.projectID, Kind::respondToApproval, request.requestID}, request,
                       [&](const std::string& token) { return executeApproval(request, token); });
    if (const auto* approval = std::get_if<RespondToProjectConversationApprovalResult>(&result)) {
        return *approval;
    }
    throw receiptKindFailure();
}

ProjectConversationCommandResult ProjectConversationService::executeApproval(
    const RespondToProjectConversationApprovalRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw busyFailure();
        }
    }
    const ProjectConversationSnapshot current = snapshot(projectID);
    if (!current.commandReceipt(Kind::respondToApproval, request.requestID)) {
        std::lock_guard lock(mutex_);
        if (activeTurns_.count(projectID) == 0) {
            throw turnNotActiveFailure();
        }
    }
    const Reservation reservation =
        reserveCommand(Kind::respondToApproval, projectID, request.requestID, request.approvalID,
                       std::nullopt, token);
    if (reservation.replay) {
        throw outcomeUnknownFailure();
    }
    {
        std::lock_guard lock(mutex_);
        if (activeTurns_.count(projectID) == 0) {
            throw outcomeUnknownFailure();
        }
    }
    try {
        const auto runtime = connector(projectID);
        const auto answer = runtime->respondToApproval(
            {projectID, request.requestID, request.approvalID, request.response});
        if (answer.projectID != projectID || answer.requestID != request.requestID ||
            answer.approvalID != request.approvalID) {
            throw differentRequestFailure();
        }
        if (answer.remainingApprovalCount == 0) {
            markActiveTurnRunning(projectID);
        }
        return finalize(
            RespondToProjectConversationApprovalResult{projectID, request.requestID,
                                                       request.approvalID, answer.accepted,
                                                       answer.remainingApprovalCount},
            projectID, request.requestID, token);
    } catch (...) {
        throw outcomeUnknownFailure();
    }
}

ClearProjectConversationResult ProjectConversationService::clearConversation(
    const ClearProjectConversationRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    const auto result =
        performCommand({request.projectID, Kind::clearConversation, request.requestID}, request,
                       [&](const std::string& token) { return executeClear(request, token); });
    if (const auto* clear = std::get_if<ClearProjectConversationResult>(&result)) {
        return *clear;
    }
    throw receiptKindFailure();
}

ProjectConversationCommandResult ProjectConversationService::executeClear(
    const ClearProjectConversationRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0 || startingProjects_.count(projectID) != 0 ||
            activeTurns_.count(projectID) != 0) {
            throw busyFailure();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(
        Kind::clearConversation, projectID, request.requestID, std::nullopt, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    // The transcript, turns and tools go; the receipts stay so that commands keep their answers.
    try {
        const RuntimeDate time = now();
        std::optional<ClearProjectConversationResult> result;
        const auto stored = mutateSnapshot(
            projectID,
            [&](const ProjectConversationSnapshot& s)
                -> std::optional<ProjectConversationSnapshot> {
                const auto receipt = s.commandReceipt(Kind::clearConversation, request.requestID);
                if (!receipt || receipt->reservationToken != token ||
                    receipt->state != ProjectConversationCommandReceiptState::reserved ||
                    activeTurns_.count(projectID) != 0 || startingProjects_.count(projectID) != 0) {
                    throw outcomeUnknownFailure();
                }
                result = ClearProjectConversationResult{projectID, request.requestID,
                                                        !s.messages.empty() || !s.turns.empty() ||
                                                            !s.tools.empty() ||
                                                            s.runtimeThreadID.has_value()};
                ProjectConversationSnapshot next = s;
                next.messages.clear();
                next.turns.clear();
                next.tools.clear();
                next.runtimeThreadID.reset();
                ProjectConversationCommandReceipt completed = *receipt;
                completed.state = ProjectConversationCommandReceiptState::completed;
                completed.result = *result;
                completed.updatedAt = std::max(receipt->createdAt, time);
                return next.appending(completed, time);
            });
        if (!stored || !result) {
            throw outcomeUnknownFailure();
        }
        return *result;
    } catch (...) {
        throw outcomeUnknownFailure();
    }
}

// ---- starting a turn ----

StartProjectConversationTurnResult ProjectConversationService::startConversationTurn(
    const StartProjectConversationTurnRequest& request, std::stop_token stop) {
    const std::string& projectID = request.projectID;
    Bounds::validateProjectID(projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateConversationInput(request.text, Bounds::boundsReferences(request.attachments));
    Bounds::validateOptionalRuntimeToken(request.modelID, Code::invalidModel);
    Bounds::validateOptionalRuntimeToken(request.reasoningEffort, Code::invalidModel);
    const std::string fingerprint = requestFingerprint(request);

    std::uint64_t recorded = 0;
    {
        std::unique_lock lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw busyFailure();
        }
        const auto starting = startingProjects_.find(projectID);
        if (starting != startingProjects_.end()) {
            if (starting->second.requestID != request.requestID) {
                throw busyFailure();
            }
            if (starting->second.fingerprint != fingerprint) {
                throw reusedFailure();
            }
            return {projectID,    request.requestID, AgentRuntimeID::codex,
                    std::nullopt, std::nullopt,      State::starting,
                    true};
        }
        const auto active = activeTurns_.find(projectID);
        if (active != activeTurns_.end()) {
            if (active->second.requestID != request.requestID) {
                throw busyFailure();
            }
            lock.unlock();
            if (auto replay = replayedResult(request, fingerprint, snapshot(projectID))) {
                return *replay;
            }
            throw busyFailure();
        }
        startingProjects_[projectID] = {request.requestID, fingerprint};
        recorded = generation(projectID);
    }
    // Every way out releases this start's reservation (and only it).
    struct ReservationRelease {
        ProjectConversationService& service;
        const std::string& projectID;
        const std::string& requestID;
        ~ReservationRelease() {
            std::lock_guard lock(service.mutex_);
            const auto found = service.startingProjects_.find(projectID);
            if (found != service.startingProjects_.end() && found->second.requestID == requestID) {
                service.startingProjects_.erase(found);
            }
        }
    } release{*this, projectID, request.requestID};

    const ProjectConversationSnapshot recovered = snapshotRecoveringStaleTurn(projectID);
    validateSessionGeneration(recorded, projectID);
    if (auto replay = replayedResult(request, fingerprint, recovered)) {
        return *replay;
    }
    const auto runtime = connector(projectID);
    validateSessionGeneration(recorded, projectID);
    ensureRuntimeEventPump(runtime, projectID);
    validateSessionGeneration(recorded, projectID);
    runtime->connect({projectID}, stop);
    validateSessionGeneration(recorded, projectID);
    std::vector<agent::RuntimeConversationImageInput> images;
    if (!request.attachments.empty()) {
        images = attachmentPreparer_->prepareAttachments(projectID, request.attachments, stop);
    }
    support::throwIfCancelled(stop);
    validateSessionGeneration(recorded, projectID);

    const RuntimeDate time = now();
    const std::string turnID = makeConversationTurnID();
    ProjectConversationMessage message;
    message.id = makeConversationMessageID();
    message.requestID = request.requestID;
    message.turnID = turnID;
    message.role = ProjectConversationMessageRole::user;
    message.text = request.text;
    for (const auto& attachment : request.attachments) {
        message.attachments.push_back({attachment.id, attachment.kind, attachment.displayName});
    }
    message.createdAt = time;
    const auto first = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            if (replayedResult(request, fingerprint, s)) {
                return s;
            }
            ProjectConversationTurnRecord turn;
            turn.id = turnID;
            turn.requestID = request.requestID;
            turn.requestFingerprint = fingerprint;
            turn.runtimeThreadID = s.runtimeThreadID;
            turn.modelID = request.modelID;
            turn.state = State::starting;
            turn.startedAt = time;
            return s.appending(message, turn, time);
        });
    if (!first || firstTurn(*first, turnID) == nullptr) {
        if (first) {
            if (auto replay = replayedResult(request, fingerprint, *first)) {
                return *replay;
            }
        }
        throw outcomeUnknownFailure();
    }
    validateSessionGeneration(recorded, projectID);
    {
        std::lock_guard lock(mutex_);
        activeTurns_[projectID] =
            ActiveTurn{turnID, request.requestID, first->runtimeThreadID, std::nullopt};
    }
    try {
        const agent::RuntimeTurnStartResult started =
            runtime->startTurn({projectID, request.requestID, first->runtimeThreadID, request.text,
                                images, request.modelID, request.reasoningEffort},
                               stop);
        validateSessionGeneration(recorded, projectID);
        if (started.projectID != projectID || started.requestID != request.requestID) {
            throw differentRequestFailure();
        }
        const auto second = mutateSnapshot(projectID,
                                           [&](const ProjectConversationSnapshot& s)
                                               -> std::optional<ProjectConversationSnapshot> {
                                               if (firstTurn(s, turnID) == nullptr) {
                                                   return std::nullopt;
                                               }
                                               ProjectConversationSnapshot next = s;
                                               for (auto& turn : next.turns) {
                                                   if (turn.id == turnID) {
                                                       turn.runtimeThreadID = started.threadID;
                                                       turn.runtimeTurnID = started.turnID;
                                                       turn.failure.reset();
                                                   }
                                               }
                                               next.runtimeThreadID = started.threadID;
                                               next.updatedAt = now();
                                               return next;
                                           });
        if (!second) {
            throw outcomeUnknownFailure();
        }
        const auto* stored = firstTurn(*second, turnID);
        const State state = stored != nullptr ? stored->state : State::running;
        if (isActiveTurnState(state)) {
            std::lock_guard lock(mutex_);
            const auto active = activeTurns_.find(projectID);
            if (active != activeTurns_.end() && active->second.localTurnID == turnID) {
                active->second.runtimeThreadID = started.threadID;
                active->second.runtimeTurnID = started.turnID;
            }
        }
        return {projectID,
                request.requestID,
                AgentRuntimeID::codex,
                started.threadID,
                started.turnID,
                state,
                false};
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            const auto active = activeTurns_.find(projectID);
            if (active != activeTurns_.end() && active->second.localTurnID == turnID) {
                activeTurns_.erase(active);
            }
        }
        const ProjectConversationFailure failure = mappedFailure(std::current_exception(), false);
        try {
            mutateSnapshot(
                projectID,
                [&](const ProjectConversationSnapshot& s)
                    -> std::optional<ProjectConversationSnapshot> {
                    const auto* record = firstTurn(s, turnID);
                    if (record == nullptr || !isActiveTurnState(record->state)) {
                        return s;
                    }
                    const RuntimeDate ended = now();
                    const State state =
                        failure.code == Code::cancelled ? State::cancelled : State::failed;
                    ProjectConversationSnapshot next = s;
                    std::optional<std::string> thread;
                    for (auto& turn : next.turns) {
                        if (turn.id == turnID) {
                            turn.state = state;
                            turn.completedAt = ended;
                            turn.failure = failure;
                            thread = turn.runtimeThreadID;
                        }
                    }
                    if (thread) {
                        next.runtimeThreadID = thread;
                    }
                    next.updatedAt = ended;
                    return next.finalizingRunningTools(turnID, state, failure.message, ended);
                });
        } catch (...) {
            // The turn stays "starting"; the next load closes it as stale.
        }
        throw failure;
    }
}

}  // namespace mirel::conversation
