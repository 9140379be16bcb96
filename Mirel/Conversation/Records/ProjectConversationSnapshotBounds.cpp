/*
 * Checks stored conversation data and reports the first broken rule by throwing, so normal return
 * means that the rules tested here hold. The snapshot check runs from the outside in: project
 * identifier, schema version and list sizes first, then each message, turn, tool and receipt.
 * Records are taken by const reference and left unchanged, and no state is kept between calls.
 * Faults found here mostly leave as side-store corruption, while the shared token and identifier
 * checks mostly run with a runtime protocol code, so callers must expect more than one code.
 */
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"

#include <cmath>
#include <set>
#include <utility>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::agent::ProjectConversationBounds {

using namespace conversation;
using Code = ProjectConversationFailure::Code;

namespace {

// The two flags mean "not retryable" and "project unchanged". Without an action the failure
// carries no advice for the user.
ProjectConversationFailure corrupt(std::string message,
                                   std::optional<std::string> action = std::nullopt) {
    return {Code::sideStoreCorrupt, std::move(message), false, true, std::move(action)};
}

[[noreturn]] void invalidStoredAttachment() {
    throw corrupt("A stored conversation attachment is invalid.",
                  "Clear the project conversation and retry.");
}
[[noreturn]] void invalidReceipt() {
    throw corrupt("A stored command receipt is invalid.");
}

// Accepts exactly 64 hexadecimal digits, in upper or lower case. An absent fingerprint gives
// false, so callers need no separate test for it.
bool isHexFingerprint(const std::optional<std::string>& fingerprint) {
    if (!fingerprint || fingerprint->size() != 64) {
        return false;
    }
    for (const char c : *fingerprint) {
        // The cast matters: `isxdigit` is undefined for a negative `char`, which a stored
        // non-ASCII byte can be.
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

// Turns the throwing check into a yes or no, so that the caller can raise its own failure.
// Exceptions of other types still pass through.
bool isRequestID(std::string_view requestID) {
    try {
        validateRequestID(requestID);
        return true;
    } catch (const ProjectConversationFailure&) {
        return false;
    }
}

// A bad identifier fails under the protocol code, and a bad size, name, duration or source under
// side-store corruption.
void validateArtifact(const ProjectConversationArtifact& artifact) {
    const auto invalidMedia = [] { throw corrupt("Stored tool media is invalid."); };
    validateRuntimeToken(artifact.id, Code::runtimeProtocolError);
    // The length counts user-visible characters, not bytes: 256 accented letters pass even though
    // they take more than 256 bytes in UTF-8.
    if (artifact.displayName.empty() || support::graphemeClusterCount(artifact.displayName) > 256) {
        invalidMedia();
    }
    // Each side is optional and is judged alone, so a width without a height passes. 1 and 8192
    // are accepted, 0 and 8193 are not.
    for (const auto& side : {artifact.width, artifact.height}) {
        if (side && (*side < 1 || *side > 8192)) {
            invalidMedia();
        }
    }
    // The finite test is needed beside the sign test, because NaN < 0 is false and NaN would
    // otherwise pass. A duration of zero is allowed.
    if (artifact.durationSeconds &&
        (!std::isfinite(*artifact.durationSeconds) || *artifact.durationSeconds < 0)) {
        invalidMedia();
    }
    if (const auto* frame = std::get_if<ArtifactPreviewFrameSource>(&artifact.source)) {
        if (!isRequestID(frame->requestID) || frame->index < 0 || frame->index > 7) {
            invalidMedia();
        }
    } else if (const auto* output = std::get_if<ArtifactRenderOutputSource>(&artifact.source)) {
        validateRuntimeToken(output->jobID, Code::runtimeProtocolError);
        if (output->kind != "movie" && output->kind != "still_image") {
            invalidMedia();
        }
    } else if (const auto* audio = std::get_if<ArtifactBundledAudioSource>(&artifact.source)) {
        validateRuntimeToken(audio->audioID, Code::runtimeProtocolError);
    }
}

}  // namespace

// Keeps the order and drops the kind, which the shared attachment bounds do not take.
std::vector<ConversationAttachmentBoundsReference> boundsReferences(
    const std::vector<ProjectConversationAttachmentReference>& references) {
    std::vector<ConversationAttachmentBoundsReference> result;
    result.reserve(references.size());
    for (const auto& reference : references) {
        result.push_back({reference.id, reference.displayName});
    }
    return result;
}

void validateStoredConversationInput(
    std::string_view text, const std::vector<ProjectConversationMessageAttachment>& attachments) {
    std::vector<ConversationAttachmentBoundsReference> references;
    for (const auto& attachment : attachments) {
        references.push_back({attachment.id, attachment.displayName});
    }
    // The shared check speaks of attachments a user has just chosen. Here the same fault lies in
    // saved data, so its failure is replaced by the corruption one with the advice to clear the
    // conversation.
    try {
        validateAttachmentReferences(references);
    } catch (const ProjectConversationFailure&) {
        invalidStoredAttachment();
    }
    // Text of only spaces or line breaks counts as empty. With one attachment it is accepted, and
    // the return skips the message check; with none the record is invalid.
    if (support::trimmingWhitespaceAndNewlines(text).empty()) {
        if (attachments.empty()) {
            invalidStoredAttachment();
        }
        return;
    }
    try {
        validateMessage(text);
    } catch (const ProjectConversationFailure&) {
        invalidStoredAttachment();
    }
}

namespace {

// The fingerprint and target a receipt of its kind carries.
void validateReceiptKindFields(const ProjectConversationCommandReceipt& receipt) {
    // Steering and cancelling need a fingerprint and a target turn. An approval answer needs a
    // target but must not have a fingerprint, and clearing needs a fingerprint but must not have a
    // target.
    switch (receipt.kind) {
        case ProjectConversationCommandKind::steerTurn:
        case ProjectConversationCommandKind::cancelTurn:
            if (!isHexFingerprint(receipt.requestFingerprint) || !receipt.targetID) {
                invalidReceipt();
            }
            break;
        case ProjectConversationCommandKind::respondToApproval:
            if (receipt.requestFingerprint || !receipt.targetID) {
                invalidReceipt();
            }
            break;
        case ProjectConversationCommandKind::clearConversation:
            if (!isHexFingerprint(receipt.requestFingerprint) || receipt.targetID) {
                invalidReceipt();
            }
            break;
    }
}

// A completed receipt's result answers the receipt's project, request and target.
void validateCompletedReceiptResult(const ProjectConversationCommandReceipt& receipt,
                                    const ProjectConversationCommandResult& completed,
                                    const std::string& projectID) {
    std::visit(
        [&](const auto& result) {
            using Result = std::decay_t<decltype(result)>;
            if (result.projectID != projectID || result.requestID != receipt.requestID) {
                invalidReceipt();
            }
            if constexpr (std::is_same_v<Result, SteerProjectConversationTurnResult> ||
                          std::is_same_v<Result, CancelProjectConversationTurnResult>) {
                validateRuntimeToken(result.runtimeTurnID, Code::runtimeProtocolError);
                // Compares a string with an optional: a receipt without a target is unequal to any
                // string and so is rejected, with no dereference.
                if (result.runtimeTurnID != receipt.targetID) {
                    invalidReceipt();
                }
                if constexpr (std::is_same_v<Result, SteerProjectConversationTurnResult>) {
                    // A completed steer must have been accepted. The flags of the other result
                    // types are free: a cancel, for instance, may be stored with
                    // `cancellationRequested` false.
                    if (!result.accepted) {
                        invalidReceipt();
                    }
                }
            } else if constexpr (std::is_same_v<Result,
                                                RespondToProjectConversationApprovalResult>) {
                validateRuntimeToken(result.approvalID, Code::runtimeProtocolError);
                if (result.approvalID != receipt.targetID || result.remainingApprovalCount < 0 ||
                    result.remainingApprovalCount > 256) {
                    invalidReceipt();
                }
            }
        },
        completed);
}

void validateSnapshotSchemaAndCounts(const ProjectConversationSnapshot& snapshot) {
    // The major version must match and the minor may be older but not newer: with 1.7 current, 1.0
    // to 1.7 pass while 1.8 and 2.0 fail. This comes before the size checks so that a newer file
    // leads to the advice to update, not to clear the conversation.
    if (snapshot.schemaVersion.major != kCurrentConversationSchema.major ||
        snapshot.schemaVersion.minor < 0 ||
        snapshot.schemaVersion.minor > kCurrentConversationSchema.minor) {
        throw ProjectConversationFailure(
            Code::unsupportedSchema,
            "This conversation was created by an unsupported Mirel version.", false, true,
            "Update Mirel before opening this conversation.");
    }
    const std::size_t receiptCount =
        snapshot.commandReceipts ? snapshot.commandReceipts->size() : 0;
    bool duplicateReceipts = false;
    if (snapshot.commandReceipts) {
        std::set<std::pair<ProjectConversationCommandKind, std::string>> keys;
        for (const auto& receipt : *snapshot.commandReceipts) {
            // `insert` reports false for a key already in the set. The key pairs kind and request,
            // so one request identifier may occur once per command kind, but not twice for the
            // same kind.
            duplicateReceipts |= !keys.insert({receipt.kind, receipt.requestID}).second;
        }
    }
    // The limits are inclusive: 400 messages pass, 401 fail. A duplicate receipt is reported with
    // the same failure as an excess.
    if (snapshot.messages.size() > ProjectConversationSnapshot::kMaximumMessages ||
        snapshot.turns.size() > ProjectConversationSnapshot::kMaximumTurns ||
        snapshot.tools.size() > ProjectConversationSnapshot::kMaximumTools ||
        receiptCount > ProjectConversationSnapshot::kMaximumReceipts || duplicateReceipts) {
        throw corrupt("The stored conversation exceeds its supported bounds.",
                      "Clear the project conversation and retry.");
    }
}

void validateStoredMessage(const ProjectConversationMessage& message) {
    validateRuntimeToken(message.id, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(message.requestID, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(message.turnID, Code::runtimeProtocolError);
    // Only a user message takes the route on which blank text may stand beside an attachment.
    // Failures of the other roles' text leave with the code of `validateMessage`, not as
    // corruption.
    if (message.role != ProjectConversationMessageRole::user) {
        validateMessage(message.text);
    } else {
        validateStoredConversationInput(message.text, message.attachments);
    }
}

void validateStoredTurn(const ProjectConversationTurnRecord& turn) {
    validateRuntimeToken(turn.id, Code::runtimeProtocolError);
    validateRequestID(turn.requestID);
    validateOptionalRuntimeToken(turn.runtimeThreadID, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(turn.runtimeTurnID, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(turn.modelID, Code::invalidModel);
    if (turn.requestFingerprint.size() != 64) {
        throw corrupt("A stored turn is invalid.");
    }
}

void validateStoredTool(const ProjectConversationToolSummary& tool) {
    validateRuntimeToken(tool.id, Code::runtimeProtocolError);
    validateRuntimeToken(tool.turnID, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(tool.serverName, Code::runtimeProtocolError);
    validateRuntimeToken(tool.toolName, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(tool.section, Code::runtimeProtocolError);
    if (tool.failureMessage && support::graphemeClusterCount(*tool.failureMessage) >
                                   ProjectConversationSnapshot::kMaximumToolFailureCharacters) {
        throw corrupt("A stored tool summary is too large.");
    }
    if (!tool.artifacts) {
        return;
    }
    if (tool.artifacts->size() > ProjectConversationSnapshot::kMaximumArtifactsPerTool) {
        throw corrupt("Stored tool media is invalid.");
    }
    // The set lives for one tool, so artifact identifiers must be unique within a tool, while two
    // tools may hold the same one.
    std::set<std::string> identifiers;
    for (const auto& artifact : *tool.artifacts) {
        if (!identifiers.insert(artifact.id).second) {
            throw corrupt("Stored tool media is invalid.");
        }
        validateArtifact(artifact);
    }
}

}  // namespace

// The order carries meaning: the fields are matched to the kind first, then the state decides
// whether a result must be absent or present, and only a present result of the same kind is
// compared with the receipt.
void validateReceiptResult(const ProjectConversationCommandReceipt& receipt,
                           const std::string& projectID) {
    validateRequestID(receipt.requestID);
    validateRuntimeToken(receipt.reservationToken, Code::runtimeProtocolError);
    validateOptionalRuntimeToken(receipt.targetID, Code::runtimeProtocolError);
    // Equal times are valid, as for a receipt that has not been updated since its creation.
    if (receipt.updatedAt < receipt.createdAt) {
        invalidReceipt();
    }
    validateReceiptKindFields(receipt);
    if (receipt.state == ProjectConversationCommandReceiptState::reserved) {
        if (receipt.result) {
            invalidReceipt();
        }
        return;
    }
    // The presence test must stay first, since the kind is read through the optional. The kind
    // match also ensures that the target is later compared with the field meant for it.
    if (!receipt.result || commandKind(*receipt.result) != receipt.kind) {
        invalidReceipt();
    }
    validateCompletedReceiptResult(receipt, *receipt.result, projectID);
}

void validateSnapshot(const ProjectConversationSnapshot& snapshot) {
    validateProjectID(snapshot.projectID);
    // Runs before the loops, so an oversized list is rejected without its records being walked one
    // by one.
    validateSnapshotSchemaAndCounts(snapshot);
    validateOptionalRuntimeToken(snapshot.runtimeThreadID, Code::runtimeProtocolError);
    for (const auto& message : snapshot.messages) {
        validateStoredMessage(message);
    }
    for (const auto& turn : snapshot.turns) {
        validateStoredTurn(turn);
    }
    for (const auto& tool : snapshot.tools) {
        validateStoredTool(tool);
    }
    // An absent receipt list is valid and needs no checks.
    if (snapshot.commandReceipts) {
        for (const auto& receipt : *snapshot.commandReceipts) {
            validateReceiptResult(receipt, snapshot.projectID);
        }
    }
}

}  // namespace mirel::agent::ProjectConversationBounds
