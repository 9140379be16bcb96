/*
 * Adds a user's guidance to a turn that is already running, at most once per request. The request
 * is validated, checked against the live turn, reserved under its request ID and token, sent to
 * the runtime, and finalized together with the user message. A failure after the reservation takes
 * one of two ways: a refusal known to have run nothing releases the reservation, while anything
 * doubtful leaves it in place and is reported as an unknown outcome. Changes to the order of these
 * steps can make a repeat run twice or lose the earlier result.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Service/ProjectConversationCancellationWatchdogs.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"

// Steering the live turn.

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationCommandKind;
using State = ProjectConversationTurnState;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

// Checks the input before runCommand, so a malformed request leaves no reservation behind. The
// work itself is in executeSteer, which runCommand is given along with the request.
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
    // A watchdog means a cancellation of this project's turn is pending, so guidance is turned
    // away before anything is reserved.
    if (watchdogs_->has(projectID)) {
        throw Failures::busy();
    }
    // These checks apply when a snapshot comes back. Otherwise control goes straight to the
    // reservation, so a repeated request can get its replay even though its turn has since ended.
    if (const auto current =
            snapshotWithoutReceipt(projectID, Kind::steerTurn, request.requestID)) {
        const auto active = activeTurn(projectID);
        if (!active || active->runtimeTurnID != request.runtimeTurnID) {
            throw Failures::guidanceMissedTurn();
        }
        const auto* record = findConversationTurn(*current, active->localTurnID);
        // A turn in another state, such as one being cancelled, no longer takes guidance even if
        // it is still held as active in memory.
        if (record == nullptr ||
            (record->state != State::starting && record->state != State::running)) {
            throw Failures::turnNotActive();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    const Reservation reservation = reserveCommand(Kind::steerTurn, projectID, request.requestID,
                                                   request.runtimeTurnID, fingerprint, token);
    // An earlier run of this request already has a result, so it is returned and nothing is sent
    // to the runtime again.
    if (reservation.replay) {
        return *reservation.replay;
    }
    // A refusal known to come before anything reached Codex (its turn ended, the runtime
    // checked the request and sent nothing, or Codex refused it) ran nothing: its reservation is
    // released, so it is no unknown outcome, and guidance that missed its turn says so.
    const auto refuse = [&](const ProjectConversationFailure& failure) {
        releaseSteerReservation(projectID, request.requestID, token);
        return failure.code == Code::turnNotActive ? Failures::guidanceMissedTurn() : failure;
    };
    // Read again because the turn may have ended or been replaced while the reservation was
    // stored. The thread ID is needed for the call below, so a turn without one is refused too.
    // This throw sits outside the try block, so the refusal reaches the caller as it is.
    const auto active = activeTurn(projectID);
    if (!active || active->runtimeTurnID != request.runtimeTurnID || !active->runtimeThreadID) {
        throw refuse(Failures::turnNotActive());
    }
    // Taken before the call, so the stored message carries the time it was sent and not the time
    // the runtime answered.
    const RuntimeDate messageTime = servicesupport::now();
    bool answered = false;  // past the runtime's answer, a failure is ours, after Codex took it
    try {
        const auto runtime = connector(projectID);
        const auto answer =
            runtime->steerTurn({projectID, request.requestID, *active->runtimeThreadID,
                                request.runtimeTurnID, request.text});
        // Set before the answer is examined, so a mismatched answer or a failed finalize cannot be
        // taken for a refusal. If finalize threw tooFrequent, its projectUnchanged is true, yet
        // the result is still outcomeUnknown because Codex had already answered.
        answered = true;
        servicesupport::requireAnswerToTurnCommand(answer, request);
        if (!answer.accepted) {
            throw Failures::differentRequest();
        }
        return finalize(SteerProjectConversationTurnResult{projectID, request.requestID,
                                                           request.runtimeTurnID, true},
                        projectID, request.requestID, token,
                        servicesupport::userMessage(request.requestID, active->localTurnID,
                                                    request.text, messageTime));
    } catch (const ProjectConversationFailure& failure) {
        // All three conditions must hold before the reservation may go. A foreignConnector failure
        // meets them: the project is unchanged, the code is internalError and no answer came, so
        // the reservation is released and that failure is thrown. A failure with projectUnchanged
        // false goes on to outcomeUnknown and keeps the reservation.
        if (failure.projectUnchanged && failure.code != Code::operationOutcomeUnknown &&
            !answered) {
            throw refuse(failure);
        }
        throw Failures::outcomeUnknown();
    } catch (...) {
        // Other exceptions carry no word on whether the command ran, so they count as unknown.
        throw Failures::outcomeUnknown();
    }
}

// Takes back the reservation of one attempt so that the same request can be tried again. It lets
// no exception out, because refuse calls it just before its failure is thrown and an error here
// would replace that failure.
void ProjectConversationService::releaseSteerReservation(const std::string& projectID,
                                                         const std::string& requestID,
                                                         const std::string& token) {
    try {
        mutateSnapshot(
            projectID,
            [&](const ProjectConversationSnapshot& s)
                -> std::optional<ProjectConversationSnapshot> {
                if (!s.commandReceipts) {
                    return std::nullopt;
                }
                ProjectConversationSnapshot next = s;
                const auto before = next.commandReceipts->size();
                // The token limits the removal to this attempt's own reservation, and the state
                // check protects a receipt that has moved past reserved, whose result a repeat
                // still needs.
                std::erase_if(*next.commandReceipts, [&](const auto& receipt) {
                    return receipt.kind == Kind::steerTurn && receipt.requestID == requestID &&
                           receipt.reservationToken == token &&
                           receipt.state == ProjectConversationCommandReceiptState::reserved;
                });
                // An unchanged count means nothing matched, so no new snapshot is returned and
                // updatedAt stays as it was.
                if (next.commandReceipts->size() == before) {
                    return std::nullopt;
                }
                next.updatedAt = servicesupport::now();
                return next;
            });
    } catch (...) {
        // The reservation stays: a repeat of the request is then called unknown, never run twice.
    }
}

}  // namespace mirel::conversation
