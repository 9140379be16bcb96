/*
 * Lets a command be repeated without repeating its effect, by keeping its answer in a receipt
 * stored with the conversation. runCommand goes through the ledger, which hands the execute method
 * a token; that method calls reserveCommand before its side effect and finalize after it. The
 * token links the two, so that only the attempt that wrote a reservation can complete it. A
 * matching receipt left unfinished by another attempt is answered with outcome unknown instead of
 * being run again.
 */
#include "Mirel/Conversation/Service/ProjectConversationService.h"

#include <algorithm>

#include "Mirel/Conversation/Service/ProjectConversationCommandLedger.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceFailures.h"
#include "Mirel/Conversation/Service/ProjectConversationServiceSupport.h"

// Idempotent commands: running each once, reserving its receipt and storing its result.

namespace mirel::conversation {

using Kind = ProjectConversationCommandKind;
using Failures = ProjectConversationServiceFailures;
using ReceiptState = ProjectConversationCommandReceiptState;

// ---- idempotent commands ----

template <typename Result, typename Request>
Result ProjectConversationService::runCommand(
    Kind kind, const Request& request,
    ProjectConversationCommandResult (ProjectConversationService::*execute)(const Request&,
                                                                            const std::string&)) {
    // The kind is part of the key, so a steer and a clear with the same request ID are separate
    // commands.
    const auto result = commands_->perform(
        {request.projectID, kind, request.requestID}, request,
        [&](const std::string& token) { return (this->*execute)(request, token); });
    // The ledger's answer is a variant shared by the command kinds; one holding another type than
    // Result must not reach the caller.
    if (const auto* typed = std::get_if<Result>(&result)) {
        return *typed;
    }
    throw Failures::receiptKind();
}

// The stored conversation when it holds no receipt of the command yet (the command must then be
// admissible now), nothing when it does; busy while the session closes.
std::optional<ProjectConversationSnapshot> ProjectConversationService::snapshotWithoutReceipt(
    const std::string& projectID, Kind kind, const std::string& requestID) {
    {
        std::lock_guard lock(mutex_);
        if (closingProjects_.count(projectID) != 0) {
            throw Failures::busy();
        }
    }
    ProjectConversationSnapshot current = snapshot(projectID);
    if (current.commandReceipt(kind, requestID)) {
        return std::nullopt;
    }
    return current;
}

// Writes a reserved receipt, or decides what a repeat gets when one exists. Same target and
// fingerprint with a stored result: the result is replayed. Same content without one:
// outcomeUnknown. Other content: requestIDReused. On return exactly one of reserved and replay is
// set, and only reserved permits the side effect.
ProjectConversationService::Reservation ProjectConversationService::reserveCommand(
    Kind kind, const std::string& projectID, const std::string& requestID,
    const std::optional<std::string>& targetID, const std::optional<std::string>& fingerprint,
    const std::string& token) {
    const RuntimeDate time = servicesupport::now();
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(kind, requestID);
            if (!receipt) {
                ProjectConversationCommandReceipt reserved;
                reserved.kind = kind;
                reserved.requestID = requestID;
                reserved.reservationToken = token;
                reserved.targetID = targetID;
                reserved.requestFingerprint = fingerprint;
                reserved.state = ReceiptState::reserved;
                reserved.createdAt = time;
                reserved.updatedAt = time;
                return s.reservingCommand(reserved, time);
            }
            // A clear names no target: its receipt matches when both targets are absent.
            const bool namesTarget =
                receipt->targetID.has_value() || kind == Kind::clearConversation;
            // Take a cancel of turn t1 stored under request r1. Sending r1 again for t1 matches
            // and can be replayed; sending r1 for t2 falls through to requestIDReused.
            if (namesTarget && receipt->targetID == targetID &&
                receipt->requestFingerprint == fingerprint) {
                // Approvals are left out, so even a completed approval receipt ends in
                // outcomeUnknown.
                if (kind != Kind::respondToApproval && receipt->state == ReceiptState::completed &&
                    receipt->result) {
                    // The unchanged snapshot is handed back so that the stored result can be read
                    // from it after the mutation.
                    return s;
                }
                throw Failures::outcomeUnknown();
            }
            throw Failures::requestIDReused();
        });
    if (!stored) {
        throw Failures::outcomeUnknown();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt) {
        throw Failures::outcomeUnknown();
    }
    // Both conditions are needed: the token shows that this attempt owns the receipt, the state
    // that it is not finished yet. A completed receipt goes on to the replay branch.
    if (receipt->reservationToken == token && receipt->state == ReceiptState::reserved) {
        return {std::pair{token, *stored}, std::nullopt};
    }
    if (receipt->result) {
        return {std::nullopt, receipt->result};
    }
    throw Failures::outcomeUnknown();
}

// Completes the reserved receipt and, if a message is given, appends it in the same change, then
// checks the snapshot that came back for both. The kind is taken from the result itself, so result
// and receipt cannot be of different kinds.
ProjectConversationCommandResult ProjectConversationService::finalize(
    const ProjectConversationCommandResult& result, const std::string& projectID,
    const std::string& requestID, const std::string& token,
    const std::optional<ProjectConversationMessage>& message) {
    const Kind kind = commandKind(result);
    const RuntimeDate time = servicesupport::now();
    const auto stored = mutateSnapshot(
        projectID,
        [&](const ProjectConversationSnapshot& s) -> std::optional<ProjectConversationSnapshot> {
            const auto receipt = s.commandReceipt(kind, requestID);
            // A missing receipt or a foreign token means this attempt no longer owns the command,
            // so nothing is written.
            if (!receipt || receipt->reservationToken != token) {
                throw Failures::outcomeUnknown();
            }
            ProjectConversationSnapshot next = s;
            // A receipt completed earlier is kept if it holds an equal result, which makes a
            // second call with the same values harmless to it; a different result never overwrites
            // it.
            if (receipt->state == ReceiptState::completed) {
                if (receipt->result != result) {
                    throw Failures::outcomeUnknown();
                }
            } else {
                next = servicesupport::completingReceipt(next, *receipt, result, time);
            }
            if (message) {
                next = next.appending(*message, time);
            }
            return next;
        });
    if (!stored) {
        throw Failures::outcomeUnknown();
    }
    const auto receipt = stored->commandReceipt(kind, requestID);
    if (!receipt || receipt->reservationToken != token || receipt->result != result) {
        throw Failures::outcomeUnknown();
    }
    // The message is found by request ID alone, so a caller must pass one that carries the
    // command's own requestID, or this fails although the receipt is complete.
    if (message && std::none_of(stored->messages.begin(), stored->messages.end(),
                                [&](const auto& m) { return m.requestID == requestID; })) {
        throw Failures::outcomeUnknown();
    }
    return *receipt->result;
}

// The commands that run through runCommand.
template SteerProjectConversationTurnResult ProjectConversationService::runCommand(
    Kind, const SteerProjectConversationTurnRequest&,
    ProjectConversationCommandResult (ProjectConversationService::*)(
        const SteerProjectConversationTurnRequest&, const std::string&));
// The body of runCommand lives in this source file, so a further pair of result and request types
// used from another one needs an instantiation like these, or linking fails.
template CancelProjectConversationTurnResult ProjectConversationService::runCommand(
    Kind, const CancelProjectConversationTurnRequest&,
    ProjectConversationCommandResult (ProjectConversationService::*)(
        const CancelProjectConversationTurnRequest&, const std::string&));
template RespondToProjectConversationApprovalResult ProjectConversationService::runCommand(
    Kind, const RespondToProjectConversationApprovalRequest&,
    ProjectConversationCommandResult (ProjectConversationService::*)(
        const RespondToProjectConversationApprovalRequest&, const std::string&));
template ClearProjectConversationResult ProjectConversationService::runCommand(
    Kind, const ClearProjectConversationRequest&,
    ProjectConversationCommandResult (ProjectConversationService::*)(
        const ClearProjectConversationRequest&, const std::string&));

}  // namespace mirel::conversation
