/*
 * Passes the user's answer to a runtime approval on to the project's connector and records the
 * outcome. The request goes through runCommand to executeApproval, which checks for a live turn,
 * reserves a receipt in the stored conversation, sends the response and finalizes the receipt.
 * Once the runtime has been called, a failure is reported as outcome unknown, since the answer may
 * already have taken effect.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"

// Answering the runtime's approvals and choices.

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using Kind = ProjectConversationCommandKind;
using Failures = ProjectConversationServiceFailures;
namespace Bounds = agent::ProjectConversationBounds;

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
    // Only a request without a receipt gets turnNotActive here. With a receipt, the flow goes on
    // to reserveCommand, which refuses the repeat.
    if (snapshotWithoutReceipt(projectID, Kind::respondToApproval, request.requestID) &&
        !activeTurn(projectID)) {
        throw Failures::turnNotActive();
    }
    // A stored approval receipt never answers (a repeat in this session is answered by the
    // ledger): the runtime's prompt it answered is gone.
    const Reservation reservation =
        reserveCommand(Kind::respondToApproval, projectID, request.requestID, request.approvalID,
                       std::nullopt, token);
    // The turn can end while the receipt is being stored, so it is looked up again before anything
    // is sent.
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
        // With two approvals open, answering the first leaves 1 and the turn keeps its state;
        // answering the second leaves 0 and the turn goes back to running.
        if (answer.remainingApprovalCount == 0) {
            markActiveTurnRunning(projectID);
        }
        return finalize(
            RespondToProjectConversationApprovalResult{projectID, request.requestID,
                                                       request.approvalID, answer.accepted,
                                                       answer.remainingApprovalCount},
            projectID, request.requestID, token);
    } catch (...) {
        // The differentRequest failure thrown above ends here too, so the caller sees
        // outcomeUnknown for it.
        throw Failures::outcomeUnknown();
    }
}

}  // namespace mirel::conversation
