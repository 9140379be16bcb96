#pragma once

// What the sources of WorkspaceConversationModel share among themselves (not for other users).

#include <string>

namespace mirel::conversation::conversation_model {

// "conversation_request_" + a fresh lower-case UUID: the identifier of one command.
std::string makeRequestID();

}  // namespace mirel::conversation::conversation_model
