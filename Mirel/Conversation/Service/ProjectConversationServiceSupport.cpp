/*
 * Builds the values that conversation commands store: a user message under a fresh id, and a
 * snapshot whose command receipt is marked completed.
 */
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"

#include <algorithm>

namespace mirel::conversation::servicesupport {

using ReceiptState = ProjectConversationCommandReceiptState;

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

ProjectConversationSnapshot completingReceipt(const ProjectConversationSnapshot& snapshot,
                                              const ProjectConversationCommandReceipt& receipt,
                                              const ProjectConversationCommandResult& result,
                                              RuntimeDate time) {
    ProjectConversationCommandReceipt completed = receipt;
    completed.state = ReceiptState::completed;
    completed.result = result;
    // Keeps updatedAt from falling before createdAt when the system clock has been set back:
    // created at 100 and completed at 95 gives 100. The snapshot itself still gets `time` as
    // passed.
    completed.updatedAt = std::max(receipt.createdAt, time);
    return snapshot.appending(completed, time);
}

}  // namespace mirel::conversation::servicesupport
