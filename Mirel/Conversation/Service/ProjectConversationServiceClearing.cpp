/*
 * Empties a project's stored conversation while keeping its command receipts. executeClear refuses
 * while a turn is live or starting or the session is closing, then reserves a receipt;
 * clearTranscript wipes the content and completes that receipt in a single snapshot change. It
 * checks for turns again, because one can start between the two steps.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Agent/Runtime/RuntimeContractCoding.h"
#include "Mirel/Conversation/Records/ProjectConversationRecordCoding.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"

// Clearing the conversation.

namespace mirel::conversation {

using Kind = ProjectConversationCommandKind;
using Failures = ProjectConversationServiceFailures;
using ReceiptState = ProjectConversationCommandReceiptState;
namespace Bounds = agent::ProjectConversationBounds;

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
        // This comes before the receipt is looked up, so a repeat of a finished clear that gets
        // this far is also refused as busy while a turn is live.
        if (closingProjects_.count(projectID) != 0 || startingProjects_.count(projectID) != 0 ||
            activeTurns_.count(projectID) != 0) {
            throw Failures::busy();
        }
    }
    const std::string fingerprint = encodePersistentFingerprint(toJSON(request));
    // With no target to compare, the fingerprint alone ties the receipt to the content of the
    // request.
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
    const RuntimeDate time = servicesupport::now();
    std::optional<ClearProjectConversationResult> result;
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(Kind::clearConversation, request.requestID);
            // The receipt must still be the one this call reserved, and unfinished. Throwing here
            // leaves the transcript as it was.
            if (!receipt || receipt->reservationToken != token ||
                receipt->state != ReceiptState::reserved || activeTurns_.count(projectID) != 0 ||
                startingProjects_.count(projectID) != 0) {
                throw Failures::outcomeUnknown();
            }
            // Computed from the snapshot before the wipe: it tells whether there was anything to
            // clear. A conversation with only a runtime thread ID gives true; a wholly empty one
            // gives false, and the clear still succeeds.
            result = ClearProjectConversationResult{projectID, request.requestID,
                                                    !s.messages.empty() || !s.turns.empty() ||
                                                        !s.tools.empty() ||
                                                        s.runtimeThreadID.has_value()};
            ProjectConversationSnapshot next = s;
            next.messages.clear();
            next.turns.clear();
            next.tools.clear();
            // The thread ID goes with the transcript, or the emptied conversation would still
            // point to the runtime thread of the old one.
            next.runtimeThreadID.reset();
            // Wipe and answer belong to the same change, so no stored state has an emptied
            // transcript with this receipt still reserved.
            return servicesupport::completingReceipt(next, *receipt, *result, time);
        });
    // result is filled only inside the callback, so it is checked before it is dereferenced.
    if (!stored || !result) {
        throw Failures::outcomeUnknown();
    }
    return *result;
}

}  // namespace mirel::conversation
