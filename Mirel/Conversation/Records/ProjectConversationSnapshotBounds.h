#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

// The checks of stored conversation records, next to the runtime contract's bounds. Each returns
// normally or throws a ProjectConversationFailure (not retryable, project unchanged).
namespace mirel::agent::ProjectConversationBounds {

// A stored user message: at most 4 distinct, valid attachments; text or an attachment; a
// non-empty text within the message bounds. Faults are `side_store_corrupt`.
void validateStoredConversationInput(
    std::string_view text,
    const std::vector<conversation::ProjectConversationMessageAttachment>& attachments);

// One stored command receipt of the snapshot of `projectID`: identifiers, times, and a fingerprint,
// target, state and result that agree with its kind.
void validateReceiptResult(const conversation::ProjectConversationCommandReceipt& receipt,
                           const std::string& projectID);

// The whole snapshot, after every read and before every write of the side store.
void validateSnapshot(const conversation::ProjectConversationSnapshot& snapshot);

// The same attachment list as the bounds see it.
std::vector<ConversationAttachmentBoundsReference> boundsReferences(
    const std::vector<conversation::ProjectConversationAttachmentReference>& references);

}  // namespace mirel::agent::ProjectConversationBounds
