/*
 * Checks identifiers, messages, attachments, images, approval answers, choice requests and model
 * list requests against fixed limits. The validate functions return silently or throw a
 * ProjectConversationFailure at the first breach, while the remaining public functions are
 * predicates they build on. Text is usually bounded both in bytes and in user-visible characters,
 * with the cheap byte test first. Lists are checked for size, then for duplicate identifiers, and
 * only then item by item where those are separate passes, so the order decides which failure a
 * caller sees. Nothing is stored or altered, so calls are independent of each other.
 */
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"

#include <set>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::agent::ProjectConversationBounds {

namespace {

using Code = ProjectConversationFailure::Code;

// Every failure built here carries the same two flags; only the code, the message and the optional
// action differ.
ProjectConversationFailure failure(Code code, std::string message,
                                   std::optional<std::string> action = std::nullopt) {
    return {code, std::move(message), false, true, std::move(action)};
}

[[noreturn]] void invalidProject() {
    throw failure(Code::invalidProjectID, "The project identifier is invalid.",
                  "Open the project again and retry.");
}
[[noreturn]] void invalidRequest() {
    throw failure(Code::invalidRequestID, "The request identifier is invalid.",
                  "Create a new request identifier and retry.");
}
// The code comes from the caller because one token check serves several kinds of field.
[[noreturn]] void invalidToken(Code code) {
    throw failure(code, "The runtime identifier is invalid.");
}
[[noreturn]] void invalidAttachment() {
    throw failure(Code::invalidAttachment, "The selected attachment could not be used.",
                  "Choose another image or video and retry.");
}
[[noreturn]] void invalidInput() {
    throw failure(Code::invalidMessage,
                  "The conversation message has no usable content or is too large.",
                  "Enter a shorter message or add an image or video.");
}
[[noreturn]] void responseMismatch() {
    throw failure(Code::approvalNotFound,
                  "The response does not match the pending choice or approval request.",
                  "Review every choice and submit one of its available responses.");
}
[[noreturn]] void invalidChoice() {
    throw failure(Code::runtimeProtocolError,
                  "The Agent returned an invalid structured choice request.",
                  "Ask the Agent to present a smaller set of current choices.");
}

// Counts grapheme clusters, not bytes or code points: "e" followed by the combining accent U+0301
// is three bytes but one character. This is why a character limit alone does not bound the size of
// a text.
std::size_t characters(std::string_view text) {
    return support::graphemeClusterCount(text);
}

// The range covers line feed, vertical tab, form feed and carriage return. The others are next
// line, line separator and paragraph separator.
bool isLineBreakScalar(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

// The byte test comes first, so an oversized text is refused without counting its clusters.
bool fitsMessage(std::string_view text) {
    return text.size() <= kMaximumMessageBytes && characters(text) <= kMaximumMessageCharacters;
}

}  // namespace

bool containsLineBreak(std::string_view text) {
    const auto scalars = support::decodeUTF8(text);
    // Text that cannot be decoded is reported as having a line break, so callers that refuse line
    // breaks refuse it as well.
    if (!scalars) {
        return true;
    }
    for (const char32_t scalar : *scalars) {
        if (isLineBreakScalar(scalar)) {
            return true;
        }
    }
    return false;
}

// Empty text is out of bounds here, so a field that may be empty needs its own test.
bool isBoundedLength(std::string_view text, std::size_t maximumCharacters,
                     std::size_t maximumBytes) {
    return !text.empty() && text.size() <= maximumBytes && characters(text) <= maximumCharacters;
}

void validateProjectID(std::string_view projectID) {
    constexpr std::string_view prefix = "project_";
    // The size test refuses the bare prefix, and the limit of 180 includes it, leaving at most 172
    // bytes after "project_". Single dots are allowed but two in a row are not: "project_a.b"
    // passes and "project_a..b" fails.
    if (projectID.substr(0, prefix.size()) != prefix || projectID.size() <= prefix.size() ||
        projectID.size() > 180 || projectID.find("..") != std::string_view::npos) {
        invalidProject();
    }
    for (const char c : projectID) {
        // Only ASCII is accepted, so every byte of a multi-byte UTF-8 character fails, and bytes
        // and characters are the same count here.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed) {
            invalidProject();
        }
    }
}

void validateRequestID(std::string_view requestID) {
    // Validity is tested before the text is counted or classified, so both of those steps work on
    // well-formed UTF-8.
    if (requestID.empty() || !support::isValidUTF8(requestID) || characters(requestID) > 160 ||
        !support::consistsOfAlphanumericsOr(requestID, "-._")) {
        invalidRequest();
    }
}

// The line break test is needed beside the control and format test: U+2028 and U+2029 belong to
// neither of those Unicode categories.
bool isRuntimeToken(std::string_view token) {
    return !token.empty() && support::isValidUTF8(token) &&
           characters(token) <= kMaximumRuntimeTokenCharacters && !containsLineBreak(token) &&
           !support::containsControlOrFormatCharacter(token);
}

void validateRuntimeToken(std::string_view token, Code code) {
    if (!isRuntimeToken(token)) {
        invalidToken(code);
    }
}

// An absent token passes, but one that is present and empty fails.
void validateOptionalRuntimeToken(const std::optional<std::string>& token, Code code) {
    if (token) {
        validateRuntimeToken(*token, code);
    }
}

void validateMessage(std::string_view text) {
    // Trimming serves only the emptiness test. The limits apply to the whole text, surrounding
    // whitespace included.
    if (support::trimmingWhitespaceAndNewlines(text).empty() || !fitsMessage(text)) {
        throw failure(Code::invalidMessage, "The conversation message is empty or too large.",
                      "Enter a message shorter than 32,000 characters.");
    }
}

void validateAttachmentReferences(
    const std::vector<ConversationAttachmentBoundsReference>& attachments) {
    if (attachments.size() > kMaximumAttachments) {
        invalidAttachment();
    }
    // Duplicates are looked for across the whole list before any single attachment is examined. An
    // empty list passes.
    std::set<std::string> identifiers;
    for (const auto& attachment : attachments) {
        if (!identifiers.insert(attachment.id).second) {
            invalidAttachment();
        }
    }
    for (const auto& attachment : attachments) {
        if (attachment.id.empty() || characters(attachment.id) > 256 ||
            !support::consistsOfAlphanumericsOr(attachment.id, "_-") ||
            attachment.displayName.empty() || characters(attachment.displayName) > 240 ||
            support::containsControlOrFormatCharacter(attachment.displayName)) {
            invalidAttachment();
        }
    }
}

void validateConversationInput(
    std::string_view text, const std::vector<ConversationAttachmentBoundsReference>& attachments) {
    validateAttachmentReferences(attachments);
    // Attachments can stand in for text, so blank text fails only without them. Blank text sent
    // with an attachment still has to fit the limits below.
    if (support::trimmingWhitespaceAndNewlines(text).empty() && attachments.empty()) {
        invalidInput();
    }
    if (!text.empty() && !fitsMessage(text)) {
        invalidInput();
    }
}

void validateRuntimeTurnInput(std::string_view text,
                              const std::vector<RuntimeConversationImageInput>& images) {
    constexpr std::string_view prefix = "data:image/jpeg;base64,";
    if (images.size() > kMaximumImageInputs) {
        invalidAttachment();
    }
    std::size_t total = 0;
    for (const auto& image : images) {
        // Comparing a URL shorter than the prefix is well defined and simply gives a mismatch. The
        // size limit applies to the encoded URL with its prefix, not to the decoded image.
        if (image.dataURL.compare(0, prefix.size(), prefix) != 0 ||
            image.dataURL.size() > kMaximumImageDataURLBytes) {
            invalidAttachment();
        }
        // The count and size limits above already bound this sum; the check after the loop sets a
        // further limit on all images together.
        total += image.dataURL.size();
    }
    if (total > kMaximumTotalImageBytes) {
        invalidAttachment();
    }
    if (images.empty() && support::trimmingWhitespaceAndNewlines(text).empty()) {
        invalidInput();
    }
    if (!text.empty() && !fitsMessage(text)) {
        invalidInput();
    }
}

void validateApprovalResponse(const RuntimeApprovalResponse& response) {
    const auto* answers = std::get_if<std::vector<ConversationChoiceResponse>>(&response.value);
    // Any other kind of response has no lists or texts to bound here and passes as it is.
    if (answers == nullptr) {
        return;
    }
    if (answers->empty() || answers->size() > 8) {
        responseMismatch();
    }
    std::set<std::string> requestIDs;
    for (const auto& answer : *answers) {
        if (!requestIDs.insert(answer.requestID).second) {
            responseMismatch();
        }
    }
    for (const auto& answer : *answers) {
        validateRuntimeToken(answer.requestID, Code::runtimeProtocolError);
        // Selections are held to a fixed limit of 8. The request's own minimum and maximum are not
        // known here, so an empty selection passes.
        if (answer.selectedOptionIDs.size() > 8) {
            responseMismatch();
        }
        std::set<std::string> selected;
        for (const auto& option : answer.selectedOptionIDs) {
            if (!selected.insert(option).second) {
                responseMismatch();
            }
            validateRuntimeToken(option, Code::runtimeProtocolError);
        }
        // A custom response may be absent, but an empty one is refused because isBoundedLength
        // rejects empty text.
        if (answer.customResponse &&
            !isBoundedLength(*answer.customResponse, 4000, kMaximumMessageBytes)) {
            responseMismatch();
        }
    }
}

void validateChoiceRequests(const std::vector<ConversationChoiceRequest>& requests) {
    if (requests.empty() || requests.size() > 8) {
        invalidChoice();
    }
    std::set<std::string> identifiers;
    for (const auto& request : requests) {
        if (!identifiers.insert(request.id).second) {
            invalidChoice();
        }
    }
    for (const auto& request : requests) {
        validateRuntimeToken(request.id, Code::runtimeProtocolError);
        if (!isBoundedLength(request.title, 4000, kMaximumMessageBytes) ||
            !isBoundedLength(request.prompt, 4000, kMaximumMessageBytes) ||
            request.options.size() > 64) {
            invalidChoice();
        }
        // Both sets are made anew for each request, so different requests may reuse an option's
        // identifier or label. Labels are compared exactly: "Yes" and "yes" count as two.
        std::set<std::string> optionIDs;
        std::set<std::string> labels;
        for (const auto& option : request.options) {
            if (!optionIDs.insert(option.id).second || !labels.insert(option.label).second) {
                invalidChoice();
            }
        }
        for (const auto& option : request.options) {
            validateRuntimeToken(option.id, Code::runtimeProtocolError);
            // A description may be empty, so its limits are written out instead of using
            // isBoundedLength, which the label goes through.
            if (!isBoundedLength(option.label, 4000, kMaximumMessageBytes) ||
                option.description.size() > kMaximumMessageBytes ||
                characters(option.description) > 4000) {
                invalidChoice();
            }
        }
        const auto optionCount = static_cast<std::int64_t>(request.options.size());
        // A custom response counts as one more possible selection. With three options and custom
        // text allowed the maximum may be 4, and 5 is refused; with twelve options the fixed limit
        // of 8 applies first.
        const std::int64_t maximumAllowed = optionCount + (request.allowsCustomResponse ? 1 : 0);
        if (request.minimumSelectionCount < 1 ||
            request.maximumSelectionCount < request.minimumSelectionCount ||
            request.maximumSelectionCount > 8 || request.maximumSelectionCount > maximumAllowed) {
            invalidChoice();
        }
        if (request.options.empty() && !request.allowsCustomResponse) {
            invalidChoice();
        }
    }
}

// A bad project identifier is reported under its own code, before the page size and cursor, which
// both report invalidModel. A request without a cursor is accepted.
void validateModelList(const RuntimeModelListRequest& request) {
    validateProjectID(request.projectID);
    if (request.limit < 1 || request.limit > 100) {
        throw failure(Code::invalidModel, "The requested model page size is invalid.",
                      "Request between 1 and 100 models.");
    }
    validateOptionalRuntimeToken(request.cursor, Code::invalidModel);
}

}  // namespace mirel::agent::ProjectConversationBounds
