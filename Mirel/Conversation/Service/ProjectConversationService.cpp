#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include <algorithm>

#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationSubscribers.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationCommandKind;
using State = ProjectConversationTurnState;
using EventKind = agent::ProjectConversationEventKind;
using Failures = ProjectConversationServiceFailures;
using ReceiptState = ProjectConversationCommandReceiptState;
namespace Bounds = agent::ProjectConversationBounds;

namespace {

RuntimeDate now() {
    return std::chrono::system_clock::now();
}

ProjectConversationMessage userMessage(const std::string& requestID, const std::string& turnID,
                                       const std::string& text, RuntimeDate createdAt) {
    ProjectConversationMessage message;
    message.id = makeConversationMessageID();
    message.requestID = requestID;
    message.turnID = turnID;
    message.role = ProjectConversationMessageRole::user;
    message.text = text;
    message.createdAt = createdAt;
    return message;
}

// The line that tells the user the runtime's thread was replaced, before the turn's own message.
void insertFreshThreadNotice(ProjectConversationSnapshot& snapshot, const std::string& turnID) {
    ProjectConversationMessage notice;
    notice.id = std::string(kFreshThreadNoticeIDPrefix) + makeConversationMessageID();
    notice.turnID = turnID;
    notice.role = ProjectConversationMessageRole::notice;
    notice.text = kFreshThreadNoticeText;
    notice.createdAt = now();
    auto position = std::find_if(
        snapshot.messages.begin(), snapshot.messages.end(),
        [&](const ProjectConversationMessage& message) { return message.turnID == turnID; });
    if (position != snapshot.messages.end()) {
        notice.createdAt = position->createdAt;
    }
    snapshot.messages.insert(position, std::move(notice));
    if (snapshot.messages.size() > ProjectConversationSnapshot::kMaximumMessages) {
        snapshot.messages.erase(snapshot.messages.begin());
    }
}

// The snapshot with the reserved receipt completed with `result`.
ProjectConversationSnapshot completingReceipt(const ProjectConversationSnapshot& snapshot,
                                              const ProjectConversationCommandReceipt& receipt,
                                              const ProjectConversationCommandResult& result,
                                              RuntimeDate time) {
    ProjectConversationCommandReceipt completed = receipt;
    completed.state = ReceiptState::completed;
    completed.result = result;
    completed.updatedAt = std::max(receipt.createdAt, time);
    return snapshot.appending(completed, time);
}

// A runtime answer to a turn command names the command's project, request and turn.
template <typename Answer, typename Request>
void requireAnswerToTurnCommand(const Answer& answer, const Request& request) {
    if (answer.projectID != request.projectID || answer.requestID != request.requestID ||
        answer.turnID != request.runtimeTurnID) {
        throw Failures::differentRequest();
    }
}

void validateStartRequest(const StartProjectConversationTurnRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateConversationInput(request.text, Bounds::boundsReferences(request.attachments));
    Bounds::validateOptionalRuntimeToken(request.modelID, Code::invalidModel);
    Bounds::validateOptionalRuntimeToken(request.reasoningEffort, Code::invalidModel);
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
      options_(options),
      commands_(std::make_unique<ProjectConversationCommandLedger>(
          options.retainedCommandExecutions, options.commandRegistered)),
      subscribers_(std::make_unique<ProjectConversationSubscribers>()),
      watchdogs_(
          std::make_unique<ProjectConversationCancellationWatchdogs>(options.cancellationDeadline)),
      pumps_(std::make_unique<ProjectConversationEventPumps>()) {}

// The parts go in reverse order: the pumps' streams are cancelled and their threads joined first,
// then the watchdogs' timers.
ProjectConversationService::~ProjectConversationService() = default;

// ---- state queries ----

std::optional<ProjectConversationService::ActiveTurn> ProjectConversationService::activeTurn(
    const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    const auto found = activeTurns_.find(projectID);
    return found == activeTurns_.end() ? std::nullopt : std::optional(found->second);
}
bool ProjectConversationService::hasCancellationWatchdog(const std::string& projectID) const {
    return watchdogs_->has(projectID);
}
bool ProjectConversationService::hasEventPump(const std::string& projectID) const {
    return pumps_->has(projectID);
}
std::size_t ProjectConversationService::subscriberCount(const std::string& projectID) const {
    return subscribers_->count(projectID);
}
std::size_t ProjectConversationService::commandExecutionCount() const {
    return commands_->count();
}

std::uint64_t ProjectConversationService::generation(const std::string& projectID) const {
    std::lock_guard lock(mutex_);
    return generationLocked(projectID);
}

std::uint64_t ProjectConversationService::generationLocked(const std::string& projectID) const {
    const auto found = sessionGenerations_.find(projectID);
    return found == sessionGenerations_.end() ? 0 : found->second;
}

bool ProjectConversationService::isCurrentSession(const std::string& projectID,
                                                  std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return closingProjects_.count(projectID) == 0 && generationLocked(projectID) == generation;
}

void ProjectConversationService::validateSessionGeneration(std::uint64_t generation,
                                                           const std::string& projectID) const {
    if (!isCurrentSession(projectID, generation)) {
        throw Failures::sessionClosed();
    }
}

// ---- failures and fingerprints ----

ProjectConversationFailure ProjectConversationService::mappedFailure(std::exception_ptr error,
                                                                     bool projectUnchanged) {
    return Failures::mapped(error, projectUnchanged);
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
            throw Failures::requestIDReused();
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
                throw Failures::tooFrequent();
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
            return endingConversationTurn(s, stale->id,
                                          {stale->runtimeThreadID, stale->runtimeTurnID,
                                           State::disconnected, time, Failures::staleTurn()},
                                          time);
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
        throw Failures::foreignConnector();
    }
    std::lock_guard lock(mutex_);
    const auto [entry, inserted] = connectors_.emplace(projectID, made);
    return entry->second;
}

// Forgets the project's connector and has it closed; true when there was one to close.
bool ProjectConversationService::closeConnector(const std::string& projectID) {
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
    return removed != nullptr || providerClosed;
}

ConnectProjectConversationResult ProjectConversationService::connectProjectConversation(
    const ConnectProjectConversationRequest& request, std::stop_token stop) {
    Bounds::validateProjectID(request.projectID);
    std::uint64_t recorded = 0;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(request.projectID) != 0) {
            throw Failures::busy();
        }
        recorded = generationLocked(request.projectID);
    }
    try {
        const auto runtime = connector(request.projectID);
        validateSessionGeneration(recorded, request.projectID);
        ensureRuntimeEventPump(runtime, request.projectID);
        const agent::RuntimeConnectResult result = runtime->connect({request.projectID}, stop);
        validateSessionGeneration(recorded, request.projectID);
        if (result.projectID != request.projectID) {
            throw Failures::differentRequest();
        }
        return {result.projectID, result.runtimeID, result.protocolVersion};
    } catch (...) {
        throw mappedFailure(std::current_exception(), true);
    }
}

CloseProjectConversationSessionResult ProjectConversationService::closeConversationSession(
    const CloseProjectConversationSessionRequest& request) {
    const std::string& projectID = request.projectID;
    Bounds::validateProjectID(projectID);
    {
        std::lock_guard lock(mutex_);
        if (!closingProjects_.insert(projectID).second) {
            throw Failures::busy();
        }
        ++sessionGenerations_[projectID];
    }
    watchdogs_->disarm(projectID, std::nullopt);
    pumps_->stop(projectID);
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
    const bool closed = closeConnector(projectID);
    subscribers_->finishAll(projectID);
    commands_->forgetProject(projectID);
    {
        std::lock_guard lock(mutex_);
        closingProjects_.erase(projectID);
    }
    pumps_->joinRetired();
    watchdogs_->joinRetired();
    if (recoveryError) {
        std::rethrow_exception(recoveryError);
    }
    return {projectID, closed};
}

// ---- events ----

void ProjectConversationService::ensureRuntimeEventPump(
    const std::shared_ptr<agent::RuntimeConnector>& runtime, const std::string& projectID) {
    const std::uint64_t recorded = generation(projectID);
    if (pumps_->runs(projectID, recorded)) {
        return;
    }
    auto stream = runtime->eventStream({projectID});
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    pumps_->start(
        projectID, recorded, std::move(stream),
        [weak, projectID, recorded](const ProjectConversationEvent& event) {
            if (event.projectID != projectID) {
                return;
            }
            const auto service = weak.lock();
            if (service && service->isCurrentSession(projectID, recorded)) {
                service->receiveRuntimeEvent(event);
            }
        },
        [weak, projectID, recorded] {
            if (const auto service = weak.lock()) {
                service->runtimeEventPumpDidFinish(projectID, recorded);
            }
        });
    // A close that raised the generation meanwhile stopped the pumps it found: this one goes too.
    if (generation(projectID) != recorded) {
        pumps_->stop(projectID, recorded);
    }
}

// The stream ended on its own: a turn still running has lost its events.
void ProjectConversationService::runtimeEventPumpDidFinish(const std::string& projectID,
                                                           std::uint64_t generation) {
    std::optional<ProjectConversationEvent> synthetic;
    {
        std::lock_guard lock(mutex_);
        if (generationLocked(projectID) != generation) {
            return;
        }
        const auto active = activeTurns_.find(projectID);
        if (closingProjects_.count(projectID) == 0 && active != activeTurns_.end()) {
            synthetic =
                makeDisconnectionEvent(projectID, active->second.runtimeThreadID,
                                       active->second.runtimeTurnID, Failures::streamEnded());
        }
    }
    pumps_->retire(projectID, generation);
    if (synthetic) {
        receiveRuntimeEvent(*synthetic);
    }
}

std::optional<std::string> ProjectConversationService::localTurnIDLocked(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& snapshot) const {
    const auto active = activeTurns_.find(event.projectID);
    if (active != activeTurns_.end() && (!event.runtimeTurnID || !active->second.runtimeTurnID ||
                                         *event.runtimeTurnID == *active->second.runtimeTurnID)) {
        return active->second.localTurnID;
    }
    return recordedConversationTurnID(event, snapshot);
}

std::optional<std::string> ProjectConversationService::localTurnID(
    const ProjectConversationEvent& event, const ProjectConversationSnapshot& snapshot) const {
    std::lock_guard lock(mutex_);
    return localTurnIDLocked(event, snapshot);
}

void ProjectConversationService::receiveRuntimeEvent(const ProjectConversationEvent& event) {
    if (isTurnEndingEvent(event.kind)) {
        watchdogs_->disarm(event.projectID, event.runtimeTurnID);
    }
    if (event.kind == EventKind::runtimeConnected || event.kind == EventKind::warning) {
        broadcast(event);
        return;
    }
    if (event.kind == EventKind::assistantTextDelta) {
        forwardTextDelta(event);
        return;
    }
    std::optional<std::string> resolved;
    if (recordRuntimeEvent(event, resolved)) {
        settleActiveTurn(event, resolved);
        broadcast(event);
        return;
    }
    // A lost connection with no turn to end still tells the panel.
    bool broadcastsLoss = false;
    {
        std::lock_guard lock(mutex_);
        broadcastsLoss = event.kind == EventKind::runtimeDisconnected && !event.runtimeTurnID &&
                         activeTurns_.count(event.projectID) == 0;
    }
    if (broadcastsLoss) {
        broadcast(event);
    }
}

// Text deltas are not stored; they reach the panel while their turn is live.
void ProjectConversationService::forwardTextDelta(const ProjectConversationEvent& event) {
    ProjectConversationSnapshot current;
    try {
        current = snapshot(event.projectID);
    } catch (...) {
        return;
    }
    const auto local = localTurnID(event, current);
    if (!local) {
        return;
    }
    const auto* record = findConversationTurn(current, *local);
    if (record != nullptr && isActiveTurnState(record->state)) {
        broadcast(event);
    }
}

// Stores what the event does to its turn; false when it concerns no live turn or could not be
// stored.
bool ProjectConversationService::recordRuntimeEvent(const ProjectConversationEvent& event,
                                                    std::optional<std::string>& resolved) {
    try {
        return mutateSnapshot(event.projectID,
                              [&](const ProjectConversationSnapshot& s)
                                  -> std::optional<ProjectConversationSnapshot> {
                                  resolved = localTurnIDLocked(event, s);
                                  if (!resolved) {
                                      return std::nullopt;
                                  }
                                  const auto* record = findConversationTurn(s, *resolved);
                                  if ((record != nullptr && isActiveTurnState(record->state)) ||
                                      isTurnEndingEvent(event.kind)) {
                                      return projectingRuntimeEvent(event, *resolved, s);
                                  }
                                  return std::nullopt;
                              })
            .has_value();
    } catch (...) {
        return false;
    }
}

void ProjectConversationService::settleActiveTurn(const ProjectConversationEvent& event,
                                                  const std::optional<std::string>& resolved) {
    std::lock_guard lock(mutex_);
    const auto active = activeTurns_.find(event.projectID);
    if (active == activeTurns_.end()) {
        return;
    }
    // An ending event ends the live turn only when it is that turn's: a late end of an earlier
    // turn must not make the service forget the turn the runtime is still running.
    if (isTurnEndingEvent(event.kind) && resolved && active->second.localTurnID == *resolved) {
        activeTurns_.erase(active);
    } else if (event.kind == EventKind::turnStarted) {
        if (event.runtimeThreadID) {
            active->second.runtimeThreadID = event.runtimeThreadID;
        }
        if (event.runtimeTurnID) {
            active->second.runtimeTurnID = event.runtimeTurnID;
        }
    }
}

void ProjectConversationService::broadcast(const ProjectConversationEvent& event) {
    subscribers_->broadcast(event);
}

std::shared_ptr<agent::ConversationEventStream>
ProjectConversationService::observeConversationEvents(
    const agent::ObserveProjectConversationEventsRequest& request) {
    Bounds::validateProjectID(request.projectID);
    auto stream = std::make_shared<agent::ConversationEventStream>(512);
    const std::string id = support::makeLowercaseUUIDString();
    const std::string projectID = request.projectID;
    subscribers_->add(projectID, id, stream);
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    stream->setOnTermination([weak, id, projectID] {
        if (const auto service = weak.lock()) {
            service->subscribers_->remove(projectID, id);
        }
    });
    return stream;
}

void ProjectConversationService::markActiveTurnRunning(const std::string& projectID) {
    const auto active = activeTurn(projectID);
    if (!active) {
        return;
    }
    mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto current = activeTurns_.find(projectID);
            if (current == activeTurns_.end() ||
                current->second.localTurnID != active->localTurnID) {
                return std::nullopt;
            }
            const auto* record = findConversationTurn(s, active->localTurnID);
            if (record == nullptr || !isActiveTurnState(record->state)) {
                return std::nullopt;
            }
            return updatingConversationTurn(s, active->localTurnID,
                                            {active->runtimeThreadID, active->runtimeTurnID,
                                             State::running, std::nullopt, std::nullopt},
                                            now());
        });
}

// ---- cancellation watchdog ----

void ProjectConversationService::startCancellationWatchdog(const std::string& projectID,
                                                           const ActiveTurn& turn) {
    if (!turn.runtimeThreadID || !turn.runtimeTurnID) {
        return;
    }
    const auto active = activeTurn(projectID);
    if (!active || active->localTurnID != turn.localTurnID ||
        active->runtimeTurnID != turn.runtimeTurnID) {
        return;
    }
    std::weak_ptr<ProjectConversationService> weak = weak_from_this();
    watchdogs_->arm(projectID, {turn.localTurnID, *turn.runtimeThreadID, *turn.runtimeTurnID},
                    [weak, projectID](const std::string& watchdogID) {
                        if (const auto service = weak.lock()) {
                            service->cancellationWatchdogExpired(watchdogID, projectID);
                        }
                    });
}

// The runtime did not confirm the interrupt in time: the session is closed and the turn ends as
// disconnected.
void ProjectConversationService::cancellationWatchdogExpired(const std::string& watchdogID,
                                                             const std::string& projectID) {
    // A watchdog whose turn has ended or changed meanwhile is dropped.
    const auto watched = watchdogs_->takeExpired(projectID, watchdogID);
    if (!watched) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end() || active->second.localTurnID != watched->localTurnID ||
            active->second.runtimeTurnID != watched->runtimeTurnID) {
            return;
        }
        if (!closingProjects_.insert(projectID).second) {
            return;
        }
    }
    pumps_->stop(projectID);
    {
        std::lock_guard lock(mutex_);
        activeTurns_.erase(projectID);
    }
    closeConnector(projectID);
    const ProjectConversationFailure failure = Failures::watchdogExpired();
    const ProjectConversationEvent event = makeDisconnectionEvent(
        projectID, watched->runtimeThreadID, watched->runtimeTurnID, failure);
    bool broadcasts = false;
    try {
        const auto committed = mutateSnapshot(
            projectID,
            [&](const ProjectConversationSnapshot& s)
                -> std::optional<ProjectConversationSnapshot> {
                const auto* record = findConversationTurn(s, watched->localTurnID);
                if (record == nullptr || !isActiveTurnState(record->state) ||
                    (record->runtimeTurnID && *record->runtimeTurnID != watched->runtimeTurnID)) {
                    return std::nullopt;
                }
                return endingConversationTurn(s, watched->localTurnID,
                                              {watched->runtimeThreadID, watched->runtimeTurnID,
                                               State::disconnected, event.createdAt, failure},
                                              now());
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

template <typename Result, typename Request>
Result ProjectConversationService::runCommand(
    Kind kind, const Request& request,
    ProjectConversationCommandResult (ProjectConversationService::*execute)(const Request&,
                                                                            const std::string&)) {
    const auto result = commands_->perform(
        {request.projectID, kind, request.requestID}, request,
        [&](const std::string& token) { return (this->*execute)(request, token); });
    if (const auto* typed = std::get_if<Result>(&result)) {
        return *typed;
    }
    throw Failures::receiptKind();
}

// The stored conversation when it holds no receipt of the command yet (the command must then be
// admissible now), nothing when it does; busy while the session closes.
std::optional<ProjectConversationSnapshot> ProjectConversationService::snapshotWithoutReceipt(
    const std::string& projectID, Kind kind, const std::string& requestID) {
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw Failures::busy();
        }
    }
    ProjectConversationSnapshot current = snapshot(projectID);
    if (current.commandReceipt(kind, requestID)) {
        return std::nullopt;
    }
    return current;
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
                reserved.state = ReceiptState::reserved;
                reserved.createdAt = time;
                reserved.updatedAt = time;
                return s.reservingCommand(reserved, time);
            }
            // A clear names no target: its receipt matches when both targets are absent.
            const bool namesTarget =
                receipt->targetID.has_value() || kind == Kind::clearConversation;
            if (namesTarget && receipt->targetID == targetID &&
                receipt->requestFingerprint == fingerprint) {
                if (kind != Kind::respondToApproval && receipt->state == ReceiptState::completed &&
                    receipt->result) {
                    return s;
                }
                throw Failures::outcomeUnknown();
            }
            throw Failures::requestIDReused();
        });
    if (!stored) {
        throw Failures::outcomeUnknown();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt) {
        throw Failures::outcomeUnknown();
    }
    if (receipt->reservationToken == token && receipt->state == ReceiptState::reserved) {
        return {std::pair{token, *stored}, std::nullopt};
    }
    if (receipt->result) {
        return {std::nullopt, receipt->result};
    }
    throw Failures::outcomeUnknown();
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
                throw Failures::outcomeUnknown();
            }
            ProjectConversationSnapshot next = s;
            if (receipt->state == ReceiptState::completed) {
                if (receipt->result != result) {
                    throw Failures::outcomeUnknown();
                }
            } else {
                next = completingReceipt(next, *receipt, result, time);
            }
            if (message) {
                next = next.appending(*message, time);
            }
            return next;
        });
    if (!stored) {
        throw Failures::outcomeUnknown();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt || receipt->reservationToken != token || receipt->result != result) {
        throw Failures::outcomeUnknown();
    }
    if (message && std::none_of(stored->messages.begin(), stored->messages.end(),
                                [&](const auto& m) { return m.requestID == requestID; })) {
        throw Failures::outcomeUnknown();
    }
    return *receipt->result;
}

SteerProjectConversationTurnResult ProjectConversationService::steerConversationTurn(
    const SteerProjectConversationTurnRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.runtimeTurnID, Code::runtimeProtocolError);
    Bounds::validateMessage(request.text);
    return runCommand<SteerProjectConversationTurnResult>(
        Kind::steerTurn, request, &ProjectConversationService::executeSteer);
}

ProjectConversationCommandResult ProjectConversationService::executeSteer(
    const SteerProjectConversationTurnRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    if (watchdogs_->has(projectID)) {
        throw Failures::busy();
    }
    if (const auto current =
            snapshotWithoutReceipt(projectID, Kind::steerTurn, request.requestID)) {
        const auto active = activeTurn(projectID);
        if (!active || active->runtimeTurnID != request.runtimeTurnID) {
            throw Failures::turnNotActive();
        }
        const auto* record = findConversationTurn(*current, active->localTurnID);
        if (record == nullptr ||
            (record->state != State::starting && record->state != State::running)) {
            throw Failures::turnNotActive();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::steerTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    const auto active = activeTurn(projectID);
    if (!active || active->runtimeTurnID != request.runtimeTurnID || !active->runtimeThreadID) {
        throw Failures::turnNotActive();
    }
    const RuntimeDate messageTime = now();
    try {
        const auto runtime = connector(projectID);
        const auto answer =
            runtime->steerTurn({projectID, request.requestID, *active->runtimeThreadID,
                                request.runtimeTurnID, request.text});
        requireAnswerToTurnCommand(answer, request);
        if (!answer.accepted) {
            throw Failures::differentRequest();
        }
        return finalize(
            SteerProjectConversationTurnResult{projectID, request.requestID, request.runtimeTurnID,
                                               true},
            projectID, request.requestID, token,
            userMessage(request.requestID, active->localTurnID, request.text, messageTime));
    } catch (...) {
        throw Failures::outcomeUnknown();
    }
}

CancelProjectConversationTurnResult ProjectConversationService::cancelConversationTurn(
    const CancelProjectConversationTurnRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.runtimeTurnID, Code::runtimeProtocolError);
    return runCommand<CancelProjectConversationTurnResult>(
        Kind::cancelTurn, request, &ProjectConversationService::executeCancel);
}

ProjectConversationCommandResult ProjectConversationService::executeCancel(
    const CancelProjectConversationTurnRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    const auto namesTurn = [&](bool active) {
        return [&request, active](const ProjectConversationTurnRecord& turn) {
            return turn.runtimeTurnID == request.runtimeTurnID &&
                   isActiveTurnState(turn.state) == active;
        };
    };
    if (const auto current =
            snapshotWithoutReceipt(projectID, Kind::cancelTurn, request.requestID)) {
        // A live turn, or one that ended, which the cancel answers from its record.
        if (!activeTurn(projectID) &&
            std::none_of(current->turns.begin(), current->turns.end(), namesTurn(false))) {
            throw Failures::turnNotActive();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::cancelTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    const auto active = activeTurn(projectID);
    try {
        const auto& stored = reservation.reserved->second;
        const bool requested =
            active ? interruptActiveTurn(request, *active)
                   : std::any_of(stored.turns.begin(), stored.turns.end(), namesTurn(true));
        return finalize(CancelProjectConversationTurnResult{projectID, request.requestID,
                                                            request.runtimeTurnID, requested},
                        projectID, request.requestID, token);
    } catch (...) {
        throw Failures::outcomeUnknown();
    }
}

// Asks the runtime to interrupt the live turn; an accepted interrupt arms the watchdog.
bool ProjectConversationService::interruptActiveTurn(
    const CancelProjectConversationTurnRequest& request, const ActiveTurn& active) {
    if (active.runtimeTurnID != request.runtimeTurnID || !active.runtimeThreadID) {
        throw Failures::turnNotActive();
    }
    const auto runtime = connector(request.projectID);
    const auto answer = runtime->interruptTurn(
        {request.projectID, request.requestID, *active.runtimeThreadID, request.runtimeTurnID});
    requireAnswerToTurnCommand(answer, request);
    if (answer.accepted) {
        startCancellationWatchdog(request.projectID, active);
    }
    return answer.accepted;
}

RespondToProjectConversationApprovalResult
ProjectConversationService::respondToConversationApproval(
    const RespondToProjectConversationApprovalRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    Bounds::validateRuntimeToken(request.approvalID, Code::runtimeProtocolError);
    Bounds::validateApprovalResponse(request.response);
    return runCommand<RespondToProjectConversationApprovalResult>(
        Kind::respondToApproval, request, &ProjectConversationService::executeApproval);
}

ProjectConversationCommandResult ProjectConversationService::executeApproval(
    const RespondToProjectConversationApprovalRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    if (snapshotWithoutReceipt(projectID, Kind::respondToApproval, request.requestID) &&
        !activeTurn(projectID)) {
        throw Failures::turnNotActive();
    }
    // A stored approval receipt never answers (a repeat in this session is answered by the
    // ledger): the runtime's prompt it answered is gone.
    const Reservation reservation =
        reserveCommand(Kind::respondToApproval, projectID, request.requestID, request.approvalID,
                       std::nullopt, token);
    if (reservation.replay || !activeTurn(projectID)) {
        throw Failures::outcomeUnknown();
    }
    try {
        const auto runtime = connector(projectID);
        const auto answer = runtime->respondToApproval(
            {projectID, request.requestID, request.approvalID, request.response});
        if (answer.projectID != projectID || answer.requestID != request.requestID ||
            answer.approvalID != request.approvalID) {
            throw Failures::differentRequest();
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
        throw Failures::outcomeUnknown();
    }
}

ClearProjectConversationResult ProjectConversationService::clearConversation(
    const ClearProjectConversationRequest& request) {
    Bounds::validateProjectID(request.projectID);
    Bounds::validateRequestID(request.requestID);
    return runCommand<ClearProjectConversationResult>(Kind::clearConversation, request,
                                                      &ProjectConversationService::executeClear);
}

ProjectConversationCommandResult ProjectConversationService::executeClear(
    const ClearProjectConversationRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0 || startingProjects_.count(projectID) != 0 ||
            activeTurns_.count(projectID) != 0) {
            throw Failures::busy();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(
        Kind::clearConversation, projectID, request.requestID, std::nullopt, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    try {
        return clearTranscript(request, token);
    } catch (...) {
        throw Failures::outcomeUnknown();
    }
}

// The transcript, turns and tools go; the receipts stay so that commands keep their answers.
ProjectConversationCommandResult ProjectConversationService::clearTranscript(
    const ClearProjectConversationRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    const RuntimeDate time = now();
    std::optional<ClearProjectConversationResult> result;
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(Kind::clearConversation, request.requestID);
            if (!receipt || receipt->reservationToken != token ||
                receipt->state != ReceiptState::reserved || activeTurns_.count(projectID) != 0 ||
                startingProjects_.count(projectID) != 0) {
                throw Failures::outcomeUnknown();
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
            return completingReceipt(next, *receipt, *result, time);
        });
    if (!stored || !result) {
        throw Failures::outcomeUnknown();
    }
    return *result;
}

// ---- starting a turn ----

// Every way out of a start releases its reservation (and only it).
struct ProjectConversationService::StartReservationRelease {
    ProjectConversationService& service;
    const std::string& projectID;
    const std::string& requestID;
    ~StartReservationRelease() {
        std::lock_guard lock(service.mutex_);
        const auto found = service.startingProjects_.find(projectID);
        if (found != service.startingProjects_.end() && found->second.requestID == requestID) {
            service.startingProjects_.erase(found);
        }
    }
};

StartProjectConversationTurnResult ProjectConversationService::startConversationTurn(
    const StartProjectConversationTurnRequest& request, std::stop_token stop) {
    const std::string& projectID = request.projectID;
    validateStartRequest(request);
    const std::string fingerprint = requestFingerprint(request);
    const StartAdmission admission = admitStart(request, fingerprint);
    if (admission.answer) {
        return *admission.answer;
    }
    const StartReservationRelease release{*this, projectID, request.requestID};

    const ProjectConversationSnapshot recovered = snapshotRecoveringStaleTurn(projectID);
    validateSessionGeneration(admission.generation, projectID);
    if (auto replay = replayedResult(request, fingerprint, recovered)) {
        return *replay;
    }
    const auto runtime = connectedRuntime(projectID, admission.generation, stop);
    std::vector<agent::RuntimeConversationImageInput> images;
    if (!request.attachments.empty()) {
        images = attachmentPreparer_->prepareAttachments(projectID, request.attachments, stop);
    }
    support::throwIfCancelled(stop);
    validateSessionGeneration(admission.generation, projectID);

    const std::string turnID = makeConversationTurnID();
    const RecordedStart recorded = recordStartingTurn(request, fingerprint, turnID);
    if (recorded.replay) {
        return *recorded.replay;
    }
    validateSessionGeneration(admission.generation, projectID);
    const auto threadID = recorded.snapshot->runtimeThreadID;
    {
        std::lock_guard lock(mutex_);
        activeTurns_[projectID] = ActiveTurn{turnID, request.requestID, threadID, std::nullopt};
    }
    return runStartingTurn(request, turnID, threadID, *runtime, images, admission.generation, stop);
}

// Reserves the start for the request, or answers at once: a repeat of the start under way or of
// the live turn replays; any other start while one is under way or live is busy.
ProjectConversationService::StartAdmission ProjectConversationService::admitStart(
    const StartProjectConversationTurnRequest& request, const std::string& fingerprint) {
    const std::string& projectID = request.projectID;
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw Failures::busy();
        }
        const auto starting = startingProjects_.find(projectID);
        if (starting != startingProjects_.end()) {
            if (starting->second.requestID != request.requestID) {
                throw Failures::busy();
            }
            if (starting->second.fingerprint != fingerprint) {
                throw Failures::requestIDReused();
            }
            return {0, StartProjectConversationTurnResult{projectID, request.requestID,
                                                          AgentRuntimeID::codex, std::nullopt,
                                                          std::nullopt, State::starting, true}};
        }
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end()) {
            startingProjects_[projectID] = {request.requestID, fingerprint};
            return {generationLocked(projectID), std::nullopt};
        }
        if (active->second.requestID != request.requestID) {
            throw Failures::busy();
        }
    }
    if (auto replay = replayedResult(request, fingerprint, snapshot(projectID))) {
        return {0, replay};
    }
    throw Failures::busy();
}

// The project's connector, with its event pump running and connected, in the same session.
std::shared_ptr<agent::RuntimeConnector> ProjectConversationService::connectedRuntime(
    const std::string& projectID, std::uint64_t generation, std::stop_token stop) {
    const auto runtime = connector(projectID);
    validateSessionGeneration(generation, projectID);
    ensureRuntimeEventPump(runtime, projectID);
    validateSessionGeneration(generation, projectID);
    runtime->connect({projectID}, stop);
    validateSessionGeneration(generation, projectID);
    return runtime;
}

// Stores the user's message and the new turn as starting before the runtime is asked; a
// concurrent start of the same request that stored first is replayed instead.
ProjectConversationService::RecordedStart ProjectConversationService::recordStartingTurn(
    const StartProjectConversationTurnRequest& request, const std::string& fingerprint,
    const std::string& turnID) {
    const RuntimeDate time = now();
    ProjectConversationMessage message = userMessage(request.requestID, turnID, request.text, time);
    for (const auto& attachment : request.attachments) {
        message.attachments.push_back({attachment.id, attachment.kind, attachment.displayName});
    }
    const auto stored = mutateSnapshot(
        request.projectID,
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
    if (stored && findConversationTurn(*stored, turnID) != nullptr) {
        return {stored, std::nullopt};
    }
    if (stored) {
        if (auto replay = replayedResult(request, fingerprint, *stored)) {
            return {std::nullopt, replay};
        }
    }
    throw Failures::outcomeUnknown();
}

// Asks the runtime to start the recorded turn; a failure ends the turn as failed (or cancelled)
// and is reported.
StartProjectConversationTurnResult ProjectConversationService::runStartingTurn(
    const StartProjectConversationTurnRequest& request, const std::string& turnID,
    const std::optional<std::string>& threadID, agent::RuntimeConnector& runtime,
    const std::vector<agent::RuntimeConversationImageInput>& images, std::uint64_t generation,
    std::stop_token stop) {
    const std::string& projectID = request.projectID;
    try {
        const agent::RuntimeTurnStartResult started =
            runtime.startTurn({projectID, request.requestID, threadID, request.text, images,
                               request.modelID, request.reasoningEffort},
                              stop);
        validateSessionGeneration(generation, projectID);
        if (started.projectID != projectID || started.requestID != request.requestID) {
            throw Failures::differentRequest();
        }
        return recordRuntimeTurn(request, turnID, started);
    } catch (...) {
        const ProjectConversationFailure failure = mappedFailure(std::current_exception(), false);
        failStartingTurn(projectID, turnID, failure);
        throw failure;
    }
}

// Stores the runtime's thread and turn on the started turn and tells the live turn of them.
StartProjectConversationTurnResult ProjectConversationService::recordRuntimeTurn(
    const StartProjectConversationTurnRequest& request, const std::string& turnID,
    const agent::RuntimeTurnStartResult& started) {
    const std::string& projectID = request.projectID;
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            if (findConversationTurn(s, turnID) == nullptr) {
                return std::nullopt;
            }
            ProjectConversationSnapshot next = s;
            // The runtime went on in another thread than the stored one (it could not resume
            // it): the agent no longer knows the earlier conversation.
            if (s.runtimeThreadID && *s.runtimeThreadID != started.threadID) {
                insertFreshThreadNotice(next, turnID);
            }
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
    if (!stored) {
        throw Failures::outcomeUnknown();
    }
    const auto* record = findConversationTurn(*stored, turnID);
    const State state = record != nullptr ? record->state : State::running;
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
}

void ProjectConversationService::failStartingTurn(const std::string& projectID,
                                                  const std::string& turnID,
                                                  const ProjectConversationFailure& failure) {
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        if (active != activeTurns_.end() && active->second.localTurnID == turnID) {
            activeTurns_.erase(active);
        }
    }
    try {
        mutateSnapshot(projectID,
                       [&](const ProjectConversationSnapshot& s)
                           -> std::optional<ProjectConversationSnapshot> {
                           const auto* record = findConversationTurn(s, turnID);
                           if (record == nullptr || !isActiveTurnState(record->state)) {
                               return s;
                           }
                           const RuntimeDate ended = now();
                           const State state =
                               failure.code == Code::cancelled ? State::cancelled : State::failed;
                           return endingConversationTurn(
                               s, turnID,
                               {record->runtimeThreadID, std::nullopt, state, ended, failure},
                               ended);
                       });
    } catch (...) {
        // The turn stays "starting"; the next load closes it as stale.
    }
}

}  // namespace mirel::conversation
