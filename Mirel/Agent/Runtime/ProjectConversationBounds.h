#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"
#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::agent {

// What the bounds need of one attachment a user message refers to.
struct ConversationAttachmentBoundsReference {
    std::string id;
    std::string displayName;
};

// The limits of the agent conversation, shared by both executables. Every check returns normally
// or throws a ProjectConversationFailure (not retryable, project unchanged). Characters are
// user-perceived characters; byte limits count UTF-8 bytes.
namespace ProjectConversationBounds {

inline constexpr std::size_t kMaximumMessageCharacters = 32000;
inline constexpr std::size_t kMaximumMessageBytes = 131072;
inline constexpr std::size_t kMaximumRuntimeTokenCharacters = 256;
inline constexpr std::size_t kMaximumImageInputs = 8;
inline constexpr std::size_t kMaximumImageDataURLBytes = 4194304;
inline constexpr std::size_t kMaximumTotalImageBytes = 16777216;
inline constexpr std::size_t kMaximumAttachments = 4;

void validateProjectID(std::string_view projectID);
void validateRequestID(std::string_view requestID);
void validateOptionalRuntimeToken(const std::optional<std::string>& token,
                                  ProjectConversationFailure::Code code);
void validateRuntimeToken(std::string_view token, ProjectConversationFailure::Code code);
bool isRuntimeToken(std::string_view token);
void validateMessage(std::string_view text);
void validateAttachmentReferences(
    const std::vector<ConversationAttachmentBoundsReference>& attachments);
void validateConversationInput(
    std::string_view text, const std::vector<ConversationAttachmentBoundsReference>& attachments);
void validateRuntimeTurnInput(std::string_view text,
                              const std::vector<RuntimeConversationImageInput>& images);
void validateApprovalResponse(const RuntimeApprovalResponse& response);
// The structured choices an agent asks before they become a prompt.
void validateChoiceRequests(const std::vector<ConversationChoiceRequest>& requests);
// A model page request before it is forwarded to Codex.
void validateModelList(const RuntimeModelListRequest& request);

// Whether a text is non-empty with at most `characters` characters and `bytes` UTF-8 bytes.
bool isBoundedLength(std::string_view text, std::size_t characters, std::size_t bytes);
// Whether a character (its first scalar) is a line break: U+000A-U+000D, U+0085, U+2028, U+2029.
bool containsLineBreak(std::string_view text);

}  // namespace ProjectConversationBounds

}  // namespace mirel::agent
