#pragma once

#include <map>
#include <optional>
#include <string>

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

namespace mirel::conversation {

// How the runtime's events and the service's decisions change the stored conversation: functions
// of their arguments alone (no state, no lock), safe on any thread; the service runs most of them
// inside its snapshot transforms, under its mutex.

// What a turn's record is given when the runtime's events or the service move it on.
struct ProjectConversationTurnUpdate {
    std::optional<std::string> runtimeThreadID;  // the record's stays when absent
    std::optional<std::string> runtimeTurnID;    // the record's stays when absent
    ProjectConversationTurnState state = ProjectConversationTurnState::running;
    std::optional<RuntimeDate> completedAt;             // set as given
    std::optional<ProjectConversationFailure> failure;  // set as given
};

// The first turn with the id, or null.
const ProjectConversationTurnRecord* findConversationTurn(
    const ProjectConversationSnapshot& snapshot, const std::string& turnID);

// The snapshot with the turn updated, and the conversation's runtime thread set when the update
// names one, stamped `updatedAt`.
ProjectConversationSnapshot updatingConversationTurn(const ProjectConversationSnapshot& snapshot,
                                                     const std::string& turnID,
                                                     const ProjectConversationTurnUpdate& update,
                                                     RuntimeDate updatedAt);
// As updatingConversationTurn for an update that ends the turn (it gives `completedAt`): the
// turn's running tools end with it, with the failure's message.
ProjectConversationSnapshot endingConversationTurn(const ProjectConversationSnapshot& snapshot,
                                                   const std::string& turnID,
                                                   const ProjectConversationTurnUpdate& update,
                                                   RuntimeDate updatedAt);

// Whether the event ends its turn.
bool isTurnEndingEvent(agent::ProjectConversationEventKind kind);
// The latest turn recorded with the event's runtime turn.
std::optional<std::string> recordedConversationTurnID(const agent::ProjectConversationEvent& event,
                                                      const ProjectConversationSnapshot& snapshot);
// Whether the event ends its turn without failing it and carries a note for it (a message too
// large to read whole): the note is stored as a line after the turn's messages, not as a failure.
bool carriesTurnNote(const agent::ProjectConversationEvent& event);
// The stored conversation after a runtime event of the local turn.
ProjectConversationSnapshot projectingRuntimeEvent(const agent::ProjectConversationEvent& event,
                                                   const std::string& localTurnID,
                                                   const ProjectConversationSnapshot& snapshot);
// The stored conversation with the text the local turn's messages streamed, by item, kept as
// unfinished answers of a turn that ended as `endedAs` before those messages completed.
ProjectConversationSnapshot appendingUnfinishedAnswers(
    const ProjectConversationSnapshot& snapshot, const std::string& localTurnID,
    const std::map<std::string, std::string>& textByItem, ProjectConversationTurnState endedAs,
    RuntimeDate endedAt);
// A disconnection the service reports itself for the project's turn.
agent::ProjectConversationEvent makeDisconnectionEvent(const std::string& projectID,
                                                       std::optional<std::string> threadID,
                                                       std::optional<std::string> turnID,
                                                       ProjectConversationFailure failure);

}  // namespace mirel::conversation
