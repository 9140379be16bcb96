#pragma once

#include <string>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"

// Small helpers that the sources of the conversation service share.
namespace mirel::conversation::servicesupport {

RuntimeDate now();

ProjectConversationMessage userMessage(const std::string& requestID, const std::string& turnID,
                                       const std::string& text, RuntimeDate createdAt);

// The snapshot with the reserved receipt completed with `result`.
ProjectConversationSnapshot completingReceipt(const ProjectConversationSnapshot& snapshot,
                                              const ProjectConversationCommandReceipt& receipt,
                                              const ProjectConversationCommandResult& result,
                                              RuntimeDate time);

// A runtime answer to a turn command names the command's project, request and turn.
template <typename Answer, typename Request>
void requireAnswerToTurnCommand(const Answer& answer, const Request& request) {
    if (answer.projectID != request.projectID || answer.requestID != request.requestID ||
        answer.turnID != request.runtimeTurnID) {
        throw ProjectConversationServiceFailures::differentRequest();
    }
}

}  // namespace mirel::conversation::servicesupport
