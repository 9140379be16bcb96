/*
 * Implements the rules for changing a conversation snapshot. The changing methods are const: they
 * copy the snapshot, edit the copy and return it, so the caller must keep the returned value for a
 * change to take effect. Messages, turns, tools and receipts are held in bounded lists, with new
 * entries added at the end and older ones dropped when a limit is passed. Messages and tools draw
 * their sequence numbers from one shared counter, which gives them a common order. A command is
 * first recorded through reservingCommand, and appending its completed receipt then replaces the
 * reservation.
 */
#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

#include <algorithm>
#include <limits>

#include "Mirel/Support/UUID.h"

namespace mirel::conversation {

using Code = ProjectConversationFailure::Code;

// A state not listed here counts as finished, so a newly added state would too. activeTurn and
// finalizingRunningTools both depend on this division.
bool isActiveTurnState(ProjectConversationTurnState state) {
    return state == ProjectConversationTurnState::starting ||
           state == ProjectConversationTurnState::running ||
           state == ProjectConversationTurnState::awaitingApproval;
}

ProjectConversationCommandKind commandKind(const ProjectConversationCommandResult& result) {
    // The cast works only while the enumerators have the same order and numbering as the variant's
    // alternatives: a result at index 2 becomes the enumerator with value 2.
    return static_cast<ProjectConversationCommandKind>(result.index());
}

std::string makeConversationTurnID() {
    return "conversation_turn_" + support::makeLowercaseUUIDString();
}
std::string makeConversationMessageID() {
    return "conversation_message_" + support::makeLowercaseUUIDString();
}
std::string makeConversationAttachmentID() {
    return "conversation_attachment_" + support::makeLowercaseUUIDString();
}
std::string makeConversationEventID() {
    return "conversation_event_" + support::makeLowercaseUUIDString();
}

ProjectConversationSnapshot ProjectConversationSnapshot::empty(std::string projectID,
                                                               RuntimeDate now) {
    ProjectConversationSnapshot snapshot;
    snapshot.schemaVersion = kCurrentConversationSchema;
    snapshot.projectID = std::move(projectID);
    // Creates a list that is present but empty, so the encoded snapshot has an empty
    // "commandReceipts" array instead of no key.
    snapshot.commandReceipts.emplace();
    snapshot.storageRevision = 0;
    snapshot.updatedAt = now;
    return snapshot;
}

std::optional<ProjectConversationTurnRecord> ProjectConversationSnapshot::activeTurn() const {
    // Searches from the end, so if several turns are active the latest one is returned, as a copy.
    for (auto turn = turns.rbegin(); turn != turns.rend(); ++turn) {
        if (isActiveTurnState(turn->state)) {
            return *turn;
        }
    }
    return std::nullopt;
}

// A receipt is identified by kind and requestID together; the same requestID under another kind is
// a different command. The newest match wins, which matters if a loaded list holds the same pair
// twice.
std::optional<ProjectConversationCommandReceipt> ProjectConversationSnapshot::commandReceipt(
    ProjectConversationCommandKind kind, const std::string& requestID) const {
    if (!commandReceipts) {
        return std::nullopt;
    }
    for (auto receipt = commandReceipts->rbegin(); receipt != commandReceipts->rend(); ++receipt) {
        if (receipt->kind == kind && receipt->requestID == requestID) {
            return *receipt;
        }
    }
    return std::nullopt;
}

ProjectConversationSnapshot ProjectConversationSnapshot::reservingCommand(
    const ProjectConversationCommandReceipt& receipt, RuntimeDate now) const {
    // A reservation must not have a result yet; one that does, or that is already completed, is
    // rejected before the list is looked at.
    if (receipt.state != ProjectConversationCommandReceiptState::reserved || receipt.result) {
        throw ProjectConversationFailure(
            Code::internalError, "Mirel created an invalid command reservation.", false, true);
    }
    // The conditional yields a temporary vector, and binding it to a const reference keeps it
    // alive until the end of the function.
    const auto& receipts =
        commandReceipts ? *commandReceipts : std::vector<ProjectConversationCommandReceipt>{};
    // appending never drops reserved receipts, so a full list can take another only if a completed
    // one can go. With a limit of 3, three reserved receipts lead to the exception below, while
    // two reserved and one completed let the new one in.
    if (receipts.size() < kMaximumReceipts ||
        std::any_of(receipts.begin(), receipts.end(), [](const auto& stored) {
            return stored.state == ProjectConversationCommandReceiptState::completed;
        })) {
        return appending(receipt, now);
    }
    throw ProjectConversationFailure(Code::conversationBusy,
                                     "Too many conversation commands are currently running.", true,
                                     true, "Wait for a command to finish and retry.");
}

ProjectConversationSnapshot ProjectConversationSnapshot::appending(
    const ProjectConversationCommandReceipt& receipt, RuntimeDate now) const {
    ProjectConversationSnapshot next = *this;
    std::vector<ProjectConversationCommandReceipt> receipts;
    // Leaves out the stored receipt with the same kind and requestID, so a completed receipt takes
    // the place of its reservation and moves to the newest position.
    if (commandReceipts) {
        for (const auto& stored : *commandReceipts) {
            if (stored.kind != receipt.kind || stored.requestID != receipt.requestID) {
                receipts.push_back(stored);
            }
        }
    }
    receipts.push_back(receipt);
    // Completed receipts make room, oldest first; reserved ones are never dropped (the list may
    // then stay above the bound until a reservation completes).
    while (receipts.size() > kMaximumReceipts) {
        // The search stops before the last element, so the receipt just added is never evicted,
        // even when it is completed. The list cannot be empty here, which makes end() - 1 valid.
        const auto oldest = std::find_if(receipts.begin(), receipts.end() - 1, [](const auto& r) {
            return r.state == ProjectConversationCommandReceiptState::completed;
        });
        if (oldest == receipts.end() - 1) {
            break;
        }
        receipts.erase(oldest);
    }
    next.commandReceipts = std::move(receipts);
    next.schemaVersion = kCurrentConversationSchema;
    next.updatedAt = now;
    return next;
}

// Messages at 4 and tools at 7 give 8. Entries without a number count as 0, so an empty
// conversation starts at 1.
std::uint64_t ProjectConversationSnapshot::nextSequence() const {
    std::uint64_t highest = 0;
    for (const auto& message : messages) {
        highest = std::max(highest, message.sequence.value_or(0));
    }
    for (const auto& tool : tools) {
        highest = std::max(highest, tool.sequence.value_or(0));
    }
    return highest + 1;
}

ProjectConversationSnapshot ProjectConversationSnapshot::appending(
    const ProjectConversationMessage& message, RuntimeDate now) const {
    // A message without a requestID is not added. The check also matters for the loop below, where
    // two absent requestIDs would compare equal and look like a duplicate.
    if (!message.requestID) {
        return *this;
    }
    for (const auto& stored : messages) {
        // A repeat of either identifier returns the snapshot unchanged, so adding the same message
        // twice has no further effect.
        if (stored.id == message.id || stored.requestID == message.requestID) {
            return *this;
        }
    }
    ProjectConversationSnapshot next = *this;
    next.messages.push_back(message);
    // The number comes from this snapshot, not from the copy, so a sequence carried in by the new
    // message is overwritten and does not influence the result.
    next.messages.back().sequence = nextSequence();
    // Keeps the newest entries: with a limit of 3 and 4 messages, the first is erased. The size
    // check is needed because end() minus the limit would otherwise point before the start.
    if (next.messages.size() > kMaximumMessages) {
        next.messages.erase(next.messages.begin(),
                            next.messages.end() - static_cast<std::ptrdiff_t>(kMaximumMessages));
    }
    next.schemaVersion = kCurrentConversationSchema;
    next.updatedAt = now;
    return next;
}

// Adds a message and its turn in one step. Unlike the overload for a message alone, it does not
// look for duplicates or require a requestID. The two lists are trimmed separately, so a turn can
// outlast its message.
ProjectConversationSnapshot ProjectConversationSnapshot::appending(
    const ProjectConversationMessage& message, const ProjectConversationTurnRecord& turn,
    RuntimeDate now) const {
    ProjectConversationSnapshot next = *this;
    next.messages.push_back(message);
    next.messages.back().sequence = nextSequence();
    if (next.messages.size() > kMaximumMessages) {
        next.messages.erase(next.messages.begin(),
                            next.messages.end() - static_cast<std::ptrdiff_t>(kMaximumMessages));
    }
    next.turns.push_back(turn);
    if (next.turns.size() > kMaximumTurns) {
        next.turns.erase(next.turns.begin(),
                         next.turns.end() - static_cast<std::ptrdiff_t>(kMaximumTurns));
    }
    next.updatedAt = now;
    return next;
}

namespace {

std::int64_t elapsedMilliseconds(RuntimeDate from, RuntimeDate to) {
    // If the clock was set back and the end lies before the start, the duration is 0 instead of
    // negative.
    if (to <= from) {
        return 0;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(to - from);
    return std::clamp<std::int64_t>(elapsed.count(), 0, std::numeric_limits<std::int64_t>::max());
}

}  // namespace

// Closes the tools of one turn that are still running once that turn has ended. For an active turn
// state, or when no tool matches, the snapshot comes back unchanged, including its update date.
ProjectConversationSnapshot ProjectConversationSnapshot::finalizingRunningTools(
    const std::string& localTurnID, ProjectConversationTurnState turnState,
    const std::optional<std::string>& failure, RuntimeDate now) const {
    using agent::ProjectConversationToolState;
    if (isActiveTurnState(turnState)) {
        return *this;
    }
    // Failed is the starting value, so a finished turn that was neither completed nor cancelled,
    // such as a disconnected one, marks its tools as failed.
    ProjectConversationToolState toolState = ProjectConversationToolState::failed;
    if (turnState == ProjectConversationTurnState::completed) {
        toolState = ProjectConversationToolState::completed;
    } else if (turnState == ProjectConversationTurnState::cancelled) {
        toolState = ProjectConversationToolState::cancelled;
    }
    std::optional<std::string> failureText;
    if ((turnState == ProjectConversationTurnState::failed ||
         turnState == ProjectConversationTurnState::disconnected) &&
        failure && !failure->empty()) {
        failureText = agent::prefixCharacters(*failure, kMaximumToolFailureCharacters);
    }
    ProjectConversationSnapshot next = *this;
    bool changed = false;
    for (auto& tool : next.tools) {
        if (tool.turnID != localTurnID || tool.state != ProjectConversationToolState::running) {
            continue;
        }
        tool.state = toolState;
        tool.completedAt = now;
        tool.durationMilliseconds = elapsedMilliseconds(tool.startedAt, now);
        // Overwrites any earlier message, and clears it when the turn was completed or cancelled,
        // because failureText is then absent.
        tool.failureMessage = failureText;
        changed = true;
    }
    if (!changed) {
        return *this;
    }
    next.schemaVersion = kCurrentConversationSchema;
    next.updatedAt = now;
    return next;
}

// Inserts a tool or replaces the one with the same id, limiting its failure text and artifacts on
// the way.
ProjectConversationSnapshot ProjectConversationSnapshot::upsertingTool(
    const ProjectConversationToolSummary& tool, const std::string& localTurnID,
    RuntimeDate now) const {
    ProjectConversationSnapshot next = *this;
    ProjectConversationToolSummary stored = tool;
    // The caller's local turn id replaces the one in the summary; finalizingRunningTools later
    // finds the tool by this value.
    stored.turnID = localTurnID;
    if (tool.failureMessage && !tool.failureMessage->empty()) {
        stored.failureMessage =
            agent::prefixCharacters(*tool.failureMessage, kMaximumToolFailureCharacters);
    } else {
        stored.failureMessage.reset();
    }
    // An absent artifact list is stored as an empty one, and a list that is too long keeps its
    // first entries.
    std::vector<agent::ProjectConversationArtifact> artifacts =
        tool.artifacts.value_or(std::vector<agent::ProjectConversationArtifact>{});
    if (artifacts.size() > kMaximumArtifactsPerTool) {
        artifacts.resize(kMaximumArtifactsPerTool);
    }
    stored.artifacts = std::move(artifacts);
    const auto existing =
        std::find_if(next.tools.begin(), next.tools.end(),
                     [&](const auto& candidate) { return candidate.id == tool.id; });
    if (existing != next.tools.end()) {
        // An update keeps the original start time, sequence number and place in the list, so a
        // tool does not move when its state changes.
        stored.startedAt = existing->startedAt;
        stored.sequence = existing->sequence;
        *existing = std::move(stored);
    } else {
        stored.sequence = nextSequence();
        next.tools.push_back(std::move(stored));
    }
    // Trims by position, oldest first, whatever state the dropped tools are in.
    if (next.tools.size() > kMaximumTools) {
        next.tools.erase(next.tools.begin(),
                         next.tools.end() - static_cast<std::ptrdiff_t>(kMaximumTools));
    }
    next.updatedAt = now;
    return next;
}

}  // namespace mirel::conversation
