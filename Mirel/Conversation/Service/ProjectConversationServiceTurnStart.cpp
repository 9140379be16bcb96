#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"

#include <algorithm>

#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"
#include "Mirel/Support/OperationCancelled.h"

// Starting a turn.

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using State = ProjectConversationTurnState;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

namespace {

// The line that tells the user the runtime's thread was replaced, before the turn's own message.
void insertFreshThreadNotice(ProjectConversationSnapshot& snapshot, const std::string& turnID) {
    ProjectConversationMessage notice;
    notice.id = std::string(kFreshThreadNoticeIDPrefix) + makeConversationMessageID();
    notice.turnID = turnID;
    notice.role = ProjectConversationMessageRole::notice;
    notice.text = kFreshThreadNoticeText;
    notice.createdAt = servicesupport::now();
    auto position = std::find_if(
        snapshot.messages.begin(), snapshot.messages.end(),
        [&](const ProjectConversationMessage& message) { return message.turnID == turnID; });
    if (position != snapshot.messages.end()) {
        // Same time and position as the turn's message: the transcript's stable order keeps the
        // notice just before it.
        notice.createdAt = position->createdAt;
        notice.sequence = position->sequence;
    }
    snapshot.messages.insert(position, std::move(notice));
    if (snapshot.messages.size() > ProjectConversationSnapshot::kMaximumMessages) {
        snapshot.messages.erase(snapshot.messages.begin());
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

// The event intake stores a turn's end and only then forgets the live turn: a start in between
// (the panel saw the end and the person sent at once) finds the live turn stored as ended, and
// that turn is over. Forgotten only while it is still the turn read.
void ProjectConversationService::forgetLiveTurnStoredAsEnded(const std::string& projectID) {
    std::string live;
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        if (active == activeTurns_.end()) {
            return;
        }
        live = active->second.localTurnID;
    }
    ProjectConversationSnapshot stored;
    try {
        stored = snapshot(projectID);
    } catch (const ProjectConversationFailure&) {
        return;  // unreadable: the live turn stands, and the start is busy
    }
    const auto* record = findConversationTurn(stored, live);
    if (record == nullptr || isActiveTurnState(record->state)) {
        return;
    }
    std::lock_guard lock(mutex_);
    const auto active = activeTurns_.find(projectID);
    if (active != activeTurns_.end() && active->second.localTurnID == live) {
        activeTurns_.erase(active);
        streamedAnswers_.erase(projectID);
    }
}

// Reserves the start for the request, or answers at once: a repeat of the start under way or of
// the live turn replays; any other start while one is under way or live is busy.
ProjectConversationService::StartAdmission ProjectConversationService::admitStart(
    const StartProjectConversationTurnRequest& request, const std::string& fingerprint) {
    const std::string& projectID = request.projectID;
    forgetLiveTurnStoredAsEnded(projectID);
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
    const RuntimeDate time = servicesupport::now();
    ProjectConversationMessage message =
        servicesupport::userMessage(request.requestID, turnID, request.text, time);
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
            next.updatedAt = servicesupport::now();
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
                           const RuntimeDate ended = servicesupport::now();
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
