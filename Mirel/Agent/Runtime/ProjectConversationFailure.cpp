/*
 * Maps conversation failure codes to their wire strings and back, builds the failure object, and
 * shortens text by user-perceived characters. Both mapping directions scan one constant table, so
 * a code and its string cannot drift apart between them. The shortening goes through ICU, because
 * one visible character may span several code points and bytes.
 */
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::agent {

namespace {
using Code = ProjectConversationFailure::Code;
// The size has to match the number of rows. If it were larger, the spare pairs would be
// zero-initialized, and an empty string would then read back as the first enumerator; if it were
// smaller, the code would not compile. A new enumerator needs a row here, or toString() reports it
// as an internal error.
constexpr std::array<std::pair<Code, std::string_view>, 24> kCodes{{
    {Code::invalidProjectID, "invalid_project_id"},
    {Code::invalidRequestID, "invalid_request_id"},
    {Code::invalidMessage, "invalid_message"},
    {Code::invalidAttachment, "invalid_attachment"},
    {Code::unsupportedAttachment, "unsupported_attachment"},
    {Code::invalidModel, "invalid_model"},
    {Code::conversationBusy, "conversation_busy"},
    {Code::turnNotActive, "turn_not_active"},
    {Code::approvalNotFound, "approval_not_found"},
    {Code::requestIDReused, "request_id_reused"},
    {Code::runtimeUnavailable, "runtime_unavailable"},
    {Code::runtimeProxyUnavailable, "runtime_proxy_unavailable"},
    {Code::runtimeHostTimedOut, "runtime_host_timed_out"},
    {Code::runtimeRequestTimedOut, "runtime_request_timed_out"},
    {Code::authenticationRequired, "authentication_required"},
    {Code::runtimeProtocolError, "runtime_protocol_error"},
    {Code::runtimeFailed, "runtime_failed"},
    {Code::operationOutcomeUnknown, "operation_outcome_unknown"},
    {Code::sideStoreUnavailable, "side_store_unavailable"},
    {Code::sideStoreCorrupt, "side_store_corrupt"},
    {Code::sideStoreConflict, "side_store_conflict"},
    {Code::unsupportedSchema, "unsupported_schema"},
    {Code::cancelled, "cancelled"},
    {Code::internalError, "internal_error"},
}};
}  // namespace

ProjectConversationFailure::ProjectConversationFailure(Code code, std::string message,
                                                       bool retryable, bool projectUnchanged,
                                                       std::optional<std::string> suggestedAction)
    : code(code),
      message(std::move(message)),
      retryable(retryable),
      projectUnchanged(projectUnchanged),
      suggestedAction(std::move(suggestedAction)) {}

std::string_view toString(ProjectConversationFailure::Code code) {
    for (const auto& [value, text] : kCodes) {
        if (value == code) {
            return text;
        }
    }
    return "internal_error";
}

// The match is exact and case-sensitive. An unknown string gives nullopt rather than
// internalError, so the caller can tell an unrecognized code from a real internal error.
std::optional<ProjectConversationFailure::Code> conversationFailureCodeFromString(
    std::string_view text) {
    for (const auto& [value, wire] : kCodes) {
        if (wire == text) {
            return value;
        }
    }
    return std::nullopt;
}

std::string prefixCharacters(std::string_view text, std::size_t maximumCharacters) {
    if (text.size() <= maximumCharacters) {
        return std::string(text);  // fewer bytes than the limit means fewer characters too
    }
    if (support::graphemeClusterCount(text) <= maximumCharacters) {
        return std::string(text);
    }
    // ICU works on UTF-16, so the offsets below count UTF-16 units, not bytes of `text`. Malformed
    // UTF-8 becomes U+FFFD here, while the early returns above hand the bytes back untouched.
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without an iterator the limit is applied to bytes, which can never let through more
    // characters than were asked for.
    if (U_FAILURE(status)) {
        return std::string(text.substr(0, maximumCharacters));
    }
    iterator->setText(unicode);
    int32_t end = iterator->first();
    // `end` moves from one character boundary to the next. With "e", U+0301, "x" and a limit of 1,
    // the first step lands on offset 2, so the letter keeps its accent and the result is 3 bytes.
    // A limit of 0 leaves `end` at 0 and gives an empty string.
    for (std::size_t count = 0; count < maximumCharacters; ++count) {
        const int32_t next = iterator->next();
        if (next == icu::BreakIterator::DONE) {
            break;
        }
        end = next;
    }
    std::string result;
    unicode.tempSubString(0, end).toUTF8String(result);
    return result;
}

}  // namespace mirel::agent
