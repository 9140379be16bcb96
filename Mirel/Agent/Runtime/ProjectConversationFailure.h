#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::agent {

// The one failure of the agent conversation, in the application and in the runtime host alike:
// a stable code, an English problem sentence, whether a retry may help, whether the project is
// known to be untouched and an optional English suggestion. It is thrown as it is, crosses the
// host channel inside responses and travels inside events.
class ProjectConversationFailure : public std::exception {
public:
    enum class Code {
        invalidProjectID,
        invalidRequestID,
        invalidMessage,
        invalidAttachment,
        unsupportedAttachment,
        invalidModel,
        conversationBusy,
        turnNotActive,
        approvalNotFound,
        requestIDReused,
        runtimeUnavailable,
        runtimeProxyUnavailable,
        runtimeHostTimedOut,
        runtimeRequestTimedOut,
        authenticationRequired,
        runtimeProtocolError,
        runtimeFailed,
        operationOutcomeUnknown,
        sideStoreUnavailable,
        sideStoreCorrupt,
        sideStoreConflict,
        unsupportedSchema,
        cancelled,
        internalError,
    };

    ProjectConversationFailure(Code code, std::string message, bool retryable,
                               bool projectUnchanged,
                               std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    bool projectUnchanged;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const ProjectConversationFailure& lhs,
                           const ProjectConversationFailure& rhs) {
        return lhs.code == rhs.code && lhs.message == rhs.message &&
               lhs.retryable == rhs.retryable && lhs.projectUnchanged == rhs.projectUnchanged &&
               lhs.suggestedAction == rhs.suggestedAction;
    }
};

std::string_view toString(ProjectConversationFailure::Code code);
std::optional<ProjectConversationFailure::Code> conversationFailureCodeFromString(
    std::string_view text);

// The first `maximumCharacters` user-perceived characters of `text` (the beginning is kept).
std::string prefixCharacters(std::string_view text, std::size_t maximumCharacters);

}  // namespace mirel::agent
