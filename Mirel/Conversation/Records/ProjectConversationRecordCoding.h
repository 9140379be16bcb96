#pragma once

// JSON coding of the conversation records: objects keyed by the field names, absent optionals left
// out (a missing key or null reads as absent), whole-second UTC dates, enumerations as their
// snake_case wire values, and a command result as a single-key object holding its record under
// "_0". Keys a record does not define are ignored on reading. Decoding failures are
// scene::JSONDecodingFailure.

#include <string>
#include <string_view>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::conversation {

scene::JSONValue toJSON(const ProjectConversationSnapshot& snapshot);
scene::JSONValue toJSON(const ProjectConversationMessage& message);
scene::JSONValue toJSON(const ProjectConversationTurnRecord& turn);
scene::JSONValue toJSON(const ProjectConversationCommandReceipt& receipt);
scene::JSONValue toJSON(const ProjectConversationCommandResult& result);
scene::JSONValue toJSON(const ProjectConversationAttachmentReference& reference);
scene::JSONValue toJSON(const StartProjectConversationTurnRequest& request);
scene::JSONValue toJSON(const SteerProjectConversationTurnRequest& request);
scene::JSONValue toJSON(const CancelProjectConversationTurnRequest& request);
scene::JSONValue toJSON(const RespondToProjectConversationApprovalRequest& request);
scene::JSONValue toJSON(const ClearProjectConversationRequest& request);

ProjectConversationSnapshot decodeConversationSnapshot(const scene::JSONValue& json);
ProjectConversationCommandReceipt decodeCommandReceipt(const scene::JSONValue& json,
                                                       const scene::JSONCodingPath& path = {});
ProjectConversationCommandResult decodeCommandResult(const scene::JSONValue& json,
                                                     const scene::JSONCodingPath& path = {});
StartProjectConversationTurnRequest decodeStartTurnRequest(const scene::JSONValue& json);

// The side store's file text: pretty printed, keys sorted, "/" not escaped.
std::string encodeConversationSnapshotText(const ProjectConversationSnapshot& snapshot);
// Throws scene::JSONDecodingFailure.
ProjectConversationSnapshot decodeConversationSnapshotText(std::string_view text);

std::string_view wireValue(ProjectConversationCommandKind kind);
std::string_view wireValue(ProjectConversationAttachmentKind kind);

}  // namespace mirel::conversation
