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
    const RuntimeDate messageTime = servicesupport::now();
    try {
        const auto runtime = connector(projectID);
        const auto answer =
            runtime->steerTurn({projectID, request.requestID, *active->runtimeThreadID,
                                request.runtimeTurnID, request.text});
        servicesupport::requireAnswerToTurnCommand(answer, request);
        if (!answer.accepted) {
            throw Failures::differentRequest();
        }
        return finalize(SteerProjectConversationTurnResult{projectID, request.requestID,
                                                           request.runtimeTurnID, true},
                        projectID, request.requestID, token,
                        servicesupport::userMessage(request.requestID, active->localTurnID,
                                                    request.text, messageTime));
    } catch (...) {
        throw Failures::outcomeUnknown();
    }
}

}  // namespace mirel::conversation
