/*
 * Builds the ready-made failures that the conversation service throws, each holding a code, a
 * sentence for the user, two flags and a recovery hint. The fourth value is projectUnchanged, as
 * mapped shows by passing its argument there, and steering reads it to decide whether a command
 * may be reported as refused or must count as unknown. The functions keep no state, so they can be
 * called with or without a lock held. Arbitrary exceptions are turned into the same type by
 * mapped.
 */
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"

#include "Mirel/Support/FailurePresentation.h"

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;
using Failures = ProjectConversationServiceFailures;

ProjectConversationFailure Failures::busy() {
    return {Code::conversationBusy, "This project already has an active conversation turn.", false,
            true, "Stop or wait for the current turn before starting another."};
}
ProjectConversationFailure Failures::sessionClosed() {
    return {Code::cancelled, "The project conversation session was closed.", true, false,
            "Reopen the project and retry."};
}
ProjectConversationFailure Failures::turnNotActive() {
    return {Code::turnNotActive, "The requested conversation turn is no longer active.", false,
            true, "Refresh the conversation before retrying."};
}
// Shares its code with turnNotActive, so code that branches on the code treats both alike and the
// sentences alone tell them apart. Steering swaps the general failure for this one when a reserved
// request is refused.
ProjectConversationFailure Failures::guidanceMissedTurn() {
    return {Code::turnNotActive, "The turn ended before your guidance could join it.", false, true,
            "Your text is back in the message box: press Send to send it as a new message."};
}
// projectUnchanged is false because the command may have taken effect. The hint asks for a new
// request identifier, since repeating the old one cannot settle what happened.
ProjectConversationFailure Failures::outcomeUnknown() {
    return {Code::operationOutcomeUnknown,
            "Mirel cannot safely determine whether this command already ran.", false, false,
            "Inspect the current state, then use a new request identifier."};
}
ProjectConversationFailure Failures::requestIDReused() {
    return {Code::requestIDReused,
            "This conversation request identifier was already used with different input.", false,
            true, "Create a new request identifier and retry."};
}
// Reports projectUnchanged as false: a mismatched answer does not show what the runtime did.
// Steering therefore turns it into an unknown outcome instead of a refusal.
ProjectConversationFailure Failures::differentRequest() {
    return {Code::runtimeProtocolError,
            "Mirel received a Runtime Host response for a different request.", true, false,
            "Restart the Codex connection."};
}
ProjectConversationFailure Failures::receiptKind() {
    return {Code::sideStoreCorrupt, "A stored conversation command receipt is invalid.", false,
            true, "Clear the project conversation before retrying."};
}
ProjectConversationFailure Failures::tooFrequent() {
    return {Code::sideStoreConflict,
            "The project conversation changed too frequently to save safely.", true, true,
            "Retry the conversation operation."};
}
ProjectConversationFailure Failures::staleTurn() {
    return {Code::runtimeUnavailable, "The previous Codex turn is no longer connected.", true,
            false, "Start a new turn to continue."};
}
ProjectConversationFailure Failures::streamEnded() {
    return {Code::runtimeUnavailable, "The Codex event connection ended before the turn finished.",
            true, false, "Start a new turn to continue."};
}
ProjectConversationFailure Failures::fellBehind() {
    return {Code::runtimeUnavailable,
            "Mirel fell too far behind the Codex events to follow the turn, so it stopped the "
            "turn.",
            true, false, "Start a new turn to continue."};
}
ProjectConversationFailure Failures::watchdogExpired() {
    return {Code::runtimeRequestTimedOut,
            "Codex did not confirm that the turn stopped before the cancellation deadline.", true,
            false,
            "The Codex session was closed to contain the unknown outcome. Start a new turn to "
            "continue."};
}
// Differs from watchdogExpired in what is known: here Codex did confirm the stop and the end of
// the turn went unreported. Both carry the same code and hint.
ProjectConversationFailure Failures::watchdogExpiredAtHost() {
    return {Code::runtimeRequestTimedOut,
            "Codex confirmed the stop, but Mirel's Runtime Host did not report the end of the turn "
            "before the cancellation deadline.",
            true, false,
            "The Codex session was closed to contain the unknown outcome. Start a new turn to "
            "continue."};
}
ProjectConversationFailure Failures::foreignConnector() {
    return {Code::internalError, "The runtime connector was created for a different project.",
            false, true, "Close and reopen the project."};
}

// projectUnchanged is the caller's own knowledge, as an arbitrary exception cannot tell whether
// the project was touched. It is used for the two failures built here.
ProjectConversationFailure Failures::mapped(const std::exception_ptr& error,
                                            bool projectUnchanged) {
    // A conversation failure passes through whole, with its own flags. For example, outcomeUnknown
    // keeps projectUnchanged false even when the caller passes true.
    if (auto own = support::failureOfKind<ProjectConversationFailure>(error)) {
        return *own;
    }
    // Must come before the general case, or a requested stop would be shown as a Codex failure
    // with advice to check the installation.
    if (support::isOperationCancelled(error)) {
        return {Code::cancelled, "The Codex operation was cancelled.", true, projectUnchanged,
                "Retry when ready."};
    }
    return {Code::runtimeFailed, "Codex could not complete the conversation operation.", true,
            projectUnchanged, "Check the local Codex installation and retry."};
}

}  // namespace mirel::conversation
