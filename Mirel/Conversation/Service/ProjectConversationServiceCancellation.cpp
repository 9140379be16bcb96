/*
 * Interrupts a project's live turn and ends it locally when the runtime does not report the end in
 * time. executeCancel reserves a receipt, interruptActiveTurn asks the connector, and an accepted
 * interrupt arms a watchdog for the project. An ending event from the runtime disarms it; if the
 * deadline passes first, the event pump is stopped, the connector closed and the turn stored as
 * disconnected. The maps of live turns, end waits and streamed text are shared with the event
 * intake under mutex_, and closingProjects_ marks the project during the teardown so that other
 * commands fail as busy.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"

#include <algorithm>

#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationEventPumps.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"

// Cancelling a turn and the watchdog that waits for the runtime to confirm it.

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationCommandKind;
using State = ProjectConversationTurnState;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

// ---- cancellation watchdog ----

void ProjectConversationService::startCancellationWatchdog(const std::string& projectID,
                                                           const ActiveTurn& turn) {
    // The watchdog is armed with both runtime IDs, which are dereferenced below, so a turn the
    // runtime has not named yet gets none.
    if (!turn.runtimeThreadID || !turn.runtimeTurnID) {
        return;
    }
    // The interrupt call takes time, and the turn may have ended or been replaced before its
    // answer came. Its ending event, which would disarm the watchdog, has then already passed.
    const auto active = activeTurn(projectID);
    if (!active || active->localTurnID != turn.localTurnID ||
        active->runtimeTurnID != turn.runtimeTurnID) {
        return;
    }
    {
        // The host already said the turn has ended and its report waits for the project lock.
        std::lock_guard lock(mutex_);
        // A wait of kind hostReport does not return here: only the stop was confirmed, and the
        // watchdog must still guard against a report that never comes.
        if (const auto waiting = turnEndWaits_.find(projectID);
            waiting != turnEndWaits_.end() &&
            waiting->second.runtimeTurnID == *turn.runtimeTurnID &&
            waiting->second.wait != agent::RuntimeTurnEndWait::hostReport) {
            return;
        }
    }
    // The callback holds a weak pointer, so an armed watchdog does not keep the service alive, and
    // a deadline reached after the service is gone does nothing.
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
        // insert yields false when another close already holds the project. That close does the
        // teardown and erases the mark itself, so this call must leave both alone.
        if (!closingProjects_.insert(projectID).second) {
            return;
        }
    }
    // Codex confirmed the stop and the host never passed the end on, or Codex never confirmed it.
    bool confirmedByCodex = false;
    {
        std::lock_guard lock(mutex_);
        // Read before endTurnClosingSession, which erases this entry; the choice between the two
        // failures below depends on it.
        const auto waiting = turnEndWaits_.find(projectID);
        confirmedByCodex = waiting != turnEndWaits_.end() &&
                           waiting->second.runtimeTurnID == watched->runtimeTurnID &&
                           waiting->second.wait == agent::RuntimeTurnEndWait::hostReport;
    }
    // The project is already marked as closing, so runtimeEventPumpDidFinish makes no second
    // disconnection event for the same turn if the stream ends now.
    pumps_->stop(projectID);
    endTurnClosingSession(
        projectID,
        ActiveTurn{watched->localTurnID, {}, watched->runtimeThreadID, watched->runtimeTurnID},
        confirmedByCodex ? Failures::watchdogExpiredAtHost() : Failures::watchdogExpired());
    // The mark is lifted only after the session is closed and the turn's end handled; until then
    // commands that check it are refused.
    std::lock_guard lock(mutex_);
    closingProjects_.erase(projectID);
}

// Forgets the live turn in memory, closes the connector, then stores the turn as disconnected and
// tells the panel. cancellationWatchdogExpired and runtimeEventPumpFellBehind both put the project
// in closingProjects_ before calling it and take it out afterwards. An empty turn means nothing
// was live: the session is closed, but no turn is stored and no event sent.
void ProjectConversationService::endTurnClosingSession(const std::string& projectID,
                                                       const std::optional<ActiveTurn>& turn,
                                                       const ProjectConversationFailure& failure) {
    std::map<std::string, std::string> streamed;
    {
        std::lock_guard lock(mutex_);
        const auto active = activeTurns_.find(projectID);
        // Comparing the local ID keeps a different turn that has become live meanwhile from being
        // forgotten.
        if (turn && active != activeTurns_.end() &&
            active->second.localTurnID == turn->localTurnID) {
            activeTurns_.erase(active);
        }
        // extract removes the project's entry whichever turn it belongs to, but the text is used
        // only when it was streamed by this turn.
        if (auto kept = streamedAnswers_.extract(projectID);
            kept && turn && kept.mapped().localTurnID == turn->localTurnID) {
            streamed = std::move(kept.mapped().textByItem);
        }
        turnEndWaits_.erase(projectID);
    }
    closeConnector(projectID);
    if (!turn) {
        return;
    }
    const ProjectConversationEvent event =
        makeDisconnectionEvent(projectID, turn->runtimeThreadID, turn->runtimeTurnID, failure);
    bool broadcasts = false;
    try {
        const auto committed =
            mutateSnapshot(projectID,
                           [&](const ProjectConversationSnapshot& s)
                               -> std::optional<ProjectConversationSnapshot> {
                               // Returning nothing means no snapshot is committed. An ID missing
                               // on either side is no mismatch: a record without a runtime ID is
                               // still ended for turn t2, while a record naming t1 is left alone.
                               const auto* record = findConversationTurn(s, turn->localTurnID);
                               if (record == nullptr || !isActiveTurnState(record->state) ||
                                   (record->runtimeTurnID && turn->runtimeTurnID &&
                                    *record->runtimeTurnID != *turn->runtimeTurnID)) {
                                   return std::nullopt;
                               }
                               // The text the turn streamed stays, as a lost connection keeps it.
                               return endingConversationTurn(
                                   appendingUnfinishedAnswers(s, turn->localTurnID, streamed,
                                                              State::disconnected, event.createdAt),
                                   turn->localTurnID,
                                   {turn->runtimeThreadID, turn->runtimeTurnID, State::disconnected,
                                    event.createdAt, failure},
                                   servicesupport::now());
                           });
        // Without a commit no live record matched, so the panel is not told of an end that was not
        // stored here.
        broadcasts = committed.has_value();
    } catch (...) {
        // If storing throws, the event still goes out: the connector is closed either way, and the
        // panel would otherwise hear nothing of it.
        broadcasts = true;
    }
    if (broadcasts) {
        broadcast(event);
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

// A repeat is answered from its completed receipt, a live turn is interrupted, and with no live
// turn the stored record decides the result.
ProjectConversationCommandResult ProjectConversationService::executeCancel(
    const CancelProjectConversationTurnRequest& request, const std::string& token) {
    const std::string& projectID = request.projectID;
    // Builds a test for stored turns that carry the requested runtime ID and are still active
    // (true) or have ended (false).
    const auto namesTurn = [&](bool active) {
        return [&request, active](const ProjectConversationTurnRecord& turn) {
            return turn.runtimeTurnID == request.runtimeTurnID &&
                   isActiveTurnState(turn.state) == active;
        };
    };
    // Admissibility is checked only for a request without a receipt; a repeat must reach the
    // replay below even when its turn is long over.
    if (const auto current =
            snapshotWithoutReceipt(projectID, Kind::cancelTurn, request.requestID)) {
        // A live turn, or one that ended, which the cancel answers from its record.
        if (!activeTurn(projectID) &&
            std::none_of(current->turns.begin(), current->turns.end(), namesTurn(false))) {
            throw Failures::turnNotActive();
        }
    }
    // The fingerprint is kept in the receipt, so the same request ID sent with different content
    // fails as requestIDReused.
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::cancelTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    if (reservation.replay) {
        return *reservation.replay;
    }
    // Read after the reservation, because the turn may have ended while the receipt was being
    // stored.
    const auto active = activeTurn(projectID);
    try {
        // reserveCommand sets exactly one of replay and reserved, so reserved holds a value here.
        const auto& stored = reservation.reserved->second;
        // With no live turn, the answer is true only if the store still shows the turn as active.
        // A turn stored as completed gives false, and the command still finishes normally.
        const bool requested =
            active ? interruptActiveTurn(request, *active)
                   : std::any_of(stored.turns.begin(), stored.turns.end(), namesTurn(true));
        return finalize(CancelProjectConversationTurnResult{projectID, request.requestID,
                                                            request.runtimeTurnID, requested},
                        projectID, request.requestID, token);
    } catch (...) {
        // After the reservation even a turnNotActive from interruptActiveTurn reaches the caller
        // as outcomeUnknown.
        throw Failures::outcomeUnknown();
    }
}

// Asks the runtime to interrupt the live turn; an accepted interrupt arms the watchdog.
bool ProjectConversationService::interruptActiveTurn(
    const CancelProjectConversationTurnRequest& request, const ActiveTurn& active) {
    // The live turn may not be the one the request names, and interrupting it would stop the wrong
    // turn. Without a thread ID the runtime call below cannot be made.
    if (active.runtimeTurnID != request.runtimeTurnID || !active.runtimeThreadID) {
        throw Failures::turnNotActive();
    }
    const auto runtime = connector(request.projectID);
    agent::RuntimeTurnInterruptResult answer;
    try {
        answer = runtime->interruptTurn(
            {request.projectID, request.requestID, *active.runtimeThreadID, request.runtimeTurnID});
    } catch (const ProjectConversationFailure& failure) {
        // Any other failure leaves open whether the interrupt took effect, so it goes up to
        // executeCancel.
        if (failure.code != Code::turnNotActive) {
            throw;
        }
        // The runtime no longer holds the turn this service holds: it ends here, as cancelled,
        // so the store, the panel and the runtime agree.
        ProjectConversationEvent ended = makeDisconnectionEvent(
            request.projectID, active.runtimeThreadID, active.runtimeTurnID, failure);
        // Relabelled this way, the event takes the usual path for ending turns: since its state is
        // not completed, projectedRuntimeEventLocked keeps the unfinished streamed text, and
        // settleActiveTurn then drops the live turn.
        ended.kind = agent::ProjectConversationEventKind::turnCompleted;
        ended.turnState = State::cancelled;
        ended.failure.reset();
        receiveRuntimeEvent(ended);
        // No watchdog is armed on this path, as there is no confirmation left to wait for.
        return true;
    }
    servicesupport::requireAnswerToTurnCommand(answer, request);
    // A refused interrupt must not arm the watchdog, whose deadline would close the session of a
    // turn that was not asked to stop.
    if (answer.accepted) {
        startCancellationWatchdog(request.projectID, active);
    }
    return answer.accepted;
}

}  // namespace mirel::conversation
