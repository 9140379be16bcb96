/*
 * Turns runtime events into new conversation snapshots; the input snapshot is never changed, and
 * storing the result is left to the caller. recordedConversationTurnID finds the local turn an
 * event belongs to, and projectingRuntimeEvent then chooses by event kind whether to update that
 * turn, end it, record a tool or append a message. Ends go through endingConversationTurn, so the
 * turn and its tools are closed in one snapshot. Text still streaming when a turn ends is stored
 * by the same path as a finished assistant message.
 */
#include "Mirel/Conversation/Service/ProjectConversationTurnProjection.h"

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Conversation/Records/ProjectConversationSnapshotBounds.h"

namespace mirel::conversation {

using agent::ProjectConversationEvent;
using EventKind = agent::ProjectConversationEventKind;
using State = ProjectConversationTurnState;

// The pointer refers into `snapshot.turns`, so it is valid only while that snapshot lives and its
// turns are not changed. Null means no turn has this id.
const ProjectConversationTurnRecord* findConversationTurn(
    const ProjectConversationSnapshot& snapshot, const std::string& turnID) {
    for (const auto& turn : snapshot.turns) {
        if (turn.id == turnID) {
            return &turn;
        }
    }
    return nullptr;
}

// Runtime ids are replaced only when the update has them, but state, completedAt and failure are
// overwritten, so an update without a failure clears an earlier one. An unknown turn id leaves the
// turns alone, yet the update time still changes.
ProjectConversationSnapshot updatingConversationTurn(const ProjectConversationSnapshot& snapshot,
                                                     const std::string& turnID,
                                                     const ProjectConversationTurnUpdate& update,
                                                     RuntimeDate updatedAt) {
    ProjectConversationSnapshot next = snapshot;
    for (auto& turn : next.turns) {
        if (turn.id != turnID) {
            continue;
        }
        if (update.runtimeThreadID) {
            turn.runtimeThreadID = update.runtimeThreadID;
        }
        if (update.runtimeTurnID) {
            turn.runtimeTurnID = update.runtimeTurnID;
        }
        turn.state = update.state;
        turn.completedAt = update.completedAt;
        turn.failure = update.failure;
    }
    if (update.runtimeThreadID) {
        next.runtimeThreadID = update.runtimeThreadID;
    }
    next.updatedAt = updatedAt;
    return next;
}

// Updates the turn first, then finalizes its tools with the same state and the failure's message,
// dated by the turn's completion time or, without one, by `updatedAt`.
ProjectConversationSnapshot endingConversationTurn(const ProjectConversationSnapshot& snapshot,
                                                   const std::string& turnID,
                                                   const ProjectConversationTurnUpdate& update,
                                                   RuntimeDate updatedAt) {
    const auto message =
        update.failure ? std::optional(update.failure->message) : std::optional<std::string>();
    return updatingConversationTurn(snapshot, turnID, update, updatedAt)
        .finalizingRunningTools(turnID, update.state, message,
                                update.completedAt.value_or(updatedAt));
}

// These are the kinds that projectingRuntimeEvent hands to endingConversationTurn, so the two must
// change together.
bool isTurnEndingEvent(EventKind kind) {
    return kind == EventKind::runtimeDisconnected || kind == EventKind::turnCompleted ||
           kind == EventKind::failed;
}

std::optional<std::string> recordedConversationTurnID(const ProjectConversationEvent& event,
                                                      const ProjectConversationSnapshot& snapshot) {
    // Two empty optionals compare equal, so without this check an event with no runtime turn id
    // would match a turn that is still waiting for its own.
    if (!event.runtimeTurnID) {
        return std::nullopt;
    }
    for (auto turn = snapshot.turns.rbegin(); turn != snapshot.turns.rend(); ++turn) {
        if (turn->runtimeTurnID == event.runtimeTurnID) {
            return turn->id;
        }
    }
    return std::nullopt;
}

namespace {

// `message` appended to the transcript once (by its id), numbered next, the oldest messages
// dropped past the bound; a text past the message bound is left out. `touches` moves the
// conversation's update time to the message's.
ProjectConversationSnapshot appendingMessage(ProjectConversationMessage message, bool touches,
                                             const ProjectConversationSnapshot& snapshot) {
    try {
        agent::ProjectConversationBounds::validateMessage(message.text);
    } catch (const ProjectConversationFailure&) {
        // For a turn note, `snapshot` already holds the turn's end, so only the note is lost and
        // the end stands.
        return snapshot;
    }
    // A repeated event for one item yields the same message id, so the text stored first stays.
    for (const auto& existing : snapshot.messages) {
        if (existing.id == message.id) {
            return snapshot;
        }
    }
    ProjectConversationSnapshot next = snapshot;
    message.sequence = snapshot.nextSequence();
    if (touches) {
        next.updatedAt = message.createdAt;
    }
    next.messages.push_back(std::move(message));
    if (next.messages.size() > ProjectConversationSnapshot::kMaximumMessages) {
        // Cuts from the front until the bound is met: with a bound of 3, messages 1 to 4 become 2
        // to 4.
        next.messages.erase(
            next.messages.begin(),
            next.messages.end() -
                static_cast<std::ptrdiff_t>(ProjectConversationSnapshot::kMaximumMessages));
    }
    return next;
}

// The assistant's finished message as a transcript entry, once per item.
ProjectConversationSnapshot appendingAssistantMessage(const ProjectConversationEvent& event,
                                                      const std::string& localTurnID,
                                                      const ProjectConversationSnapshot& snapshot) {
    if (!event.text) {
        return snapshot;
    }
    ProjectConversationMessage message;
    // Item `a1` gives `assistant_a1` whichever event reports it; without an item id the event's
    // own id takes its place.
    message.id = "assistant_" + event.itemID.value_or(event.id);
    message.turnID = localTurnID;
    message.role = ProjectConversationMessageRole::assistant;
    message.text = *event.text;
    // A finished message that names a turn state was cut by that turn's end.
    message.unfinished = event.turnState.has_value();
    message.createdAt = event.createdAt;
    return appendingMessage(std::move(message), true, snapshot);
}

// The note a turn that ended without failing carries (its end's failure, when it did not fail)
// as a line after the turn's messages; the turn itself keeps no failure.
ProjectConversationSnapshot appendingTurnNote(const ProjectConversationEvent& event,
                                              const std::string& localTurnID,
                                              const ProjectConversationSnapshot& snapshot) {
    ProjectConversationMessage note;
    note.id = std::string(kTurnNoteNoticeIDPrefix) + event.id;
    note.turnID = localTurnID;
    note.role = ProjectConversationMessageRole::notice;
    note.text = event.failure->message;
    note.createdAt = event.createdAt;
    // Passes false because the end projected just before has already set the update time, which
    // the note's event time should not replace.
    return appendingMessage(std::move(note), false, snapshot);
}

}  // namespace

// A missing state counts as completed. With a state of failed the answer is false, and the failure
// goes on the turn record instead of into a note.
bool carriesTurnNote(const ProjectConversationEvent& event) {
    const State state = event.turnState.value_or(State::completed);
    return event.kind == EventKind::turnCompleted && event.failure &&
           (state == State::completed || state == State::cancelled);
}

ProjectConversationSnapshot projectingRuntimeEvent(const ProjectConversationEvent& event,
                                                   const std::string& localTurnID,
                                                   const ProjectConversationSnapshot& snapshot) {
    const RuntimeDate time = std::chrono::system_clock::now();
    // Carries the event's runtime ids into the update; leaving out the last two arguments clears
    // the turn's completion time and failure.
    const auto update = [&](State state, std::optional<RuntimeDate> completedAt = std::nullopt,
                            std::optional<ProjectConversationFailure> failure = std::nullopt) {
        return ProjectConversationTurnUpdate{event.runtimeThreadID, event.runtimeTurnID, state,
                                             completedAt, std::move(failure)};
    };
    switch (event.kind) {
        // These leave the snapshot as it is; streamed text enters the transcript later, as a
        // completed message or through appendingUnfinishedAnswers.
        case EventKind::runtimeConnected:
        case EventKind::assistantTextDelta:
        case EventKind::warning:
            return snapshot;
        case EventKind::runtimeDisconnected:
            return endingConversationTurn(
                snapshot, localTurnID, update(State::disconnected, event.createdAt, event.failure),
                time);
        case EventKind::turnStarted:
            return updatingConversationTurn(snapshot, localTurnID, update(State::running), time);
        case EventKind::assistantMessageCompleted:
            return appendingAssistantMessage(event, localTurnID, snapshot);
        case EventKind::toolStarted:
        case EventKind::toolCompleted:
            if (!event.tool) {
                return snapshot;
            }
            return snapshot.upsertingTool(*event.tool, localTurnID, event.createdAt);
        case EventKind::approvalRequested:
            return updatingConversationTurn(snapshot, localTurnID, update(State::awaitingApproval),
                                            time);
        case EventKind::approvalResolved:
            return updatingConversationTurn(snapshot, localTurnID,
                                            update(event.turnState.value_or(State::running)), time);
        case EventKind::turnCompleted:
            if (carriesTurnNote(event)) {
                // Read from the snapshot before the end is applied, since the ended turn would no
                // longer count as active. A second end for a turn already over, or for an unknown
                // turn, therefore adds no note.
                const auto* record = findConversationTurn(snapshot, localTurnID);
                const bool live = record != nullptr && isActiveTurnState(record->state);
                // With no failure in this update, the tools are finalized without a message too.
                const auto ended = endingConversationTurn(
                    snapshot, localTurnID,
                    update(event.turnState.value_or(State::completed), event.createdAt), time);
                return live ? appendingTurnNote(event, localTurnID, ended) : ended;
            }
            return endingConversationTurn(
                snapshot, localTurnID,
                update(event.turnState.value_or(State::completed), event.createdAt, event.failure),
                time);
        case EventKind::failed:
            return endingConversationTurn(
                snapshot, localTurnID, update(State::failed, event.createdAt, event.failure), time);
    }
    return snapshot;
}

// Texts are added in item id order, because the map iterates by key: `item10` comes before
// `item2`. An item whose finished message is already in the transcript is skipped by its id.
ProjectConversationSnapshot appendingUnfinishedAnswers(
    const ProjectConversationSnapshot& snapshot, const std::string& localTurnID,
    const std::map<std::string, std::string>& textByItem, State endedAs, RuntimeDate endedAt) {
    ProjectConversationSnapshot next = snapshot;
    for (const auto& [itemID, text] : textByItem) {
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
            continue;
        }
        ProjectConversationEvent message;
        message.id = makeConversationEventID();
        message.kind = EventKind::assistantMessageCompleted;
        message.itemID = itemID;
        message.createdAt = endedAt;
        // Cut to the bound first, because appendingMessage leaves out a text that fails
        // validation, and the whole partial answer would be lost.
        message.text = agent::prefixCharacters(
            text, agent::ProjectConversationBounds::kMaximumMessageCharacters);
        message.turnState = endedAs;
        next = appendingAssistantMessage(message, localTurnID, next);
    }
    return next;
}

// Gives a lost connection the form of a runtime event, so that it can end a turn through
// projectingRuntimeEvent. Either id may be empty, and the turn then keeps the one it has.
ProjectConversationEvent makeDisconnectionEvent(const std::string& projectID,
                                                std::optional<std::string> threadID,
                                                std::optional<std::string> turnID,
                                                ProjectConversationFailure failure) {
    ProjectConversationEvent event;
    event.id = makeConversationEventID();
    event.sequence = 0;
    event.projectID = projectID;
    event.runtimeThreadID = std::move(threadID);
    event.runtimeTurnID = std::move(turnID);
    event.kind = EventKind::runtimeDisconnected;
    event.createdAt = std::chrono::system_clock::now();
    event.turnState = State::disconnected;
    event.failure = std::move(failure);
    return event;
}

}  // namespace mirel::conversation
