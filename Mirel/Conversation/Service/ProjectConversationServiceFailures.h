#pragma once

#include "Mirel/Conversation/Records/ProjectConversationRecords.h"

namespace mirel::conversation {

// The failures the conversation service and its parts report, with their stored sentences.
struct ProjectConversationServiceFailures {
    static ProjectConversationFailure busy();
    static ProjectConversationFailure sessionClosed();
    static ProjectConversationFailure turnNotActive();
    // Guidance that reached no turn: the turn ended before it could join, nothing ran.
    static ProjectConversationFailure guidanceMissedTurn();
    static ProjectConversationFailure outcomeUnknown();
    static ProjectConversationFailure requestIDReused();
    static ProjectConversationFailure differentRequest();
    static ProjectConversationFailure receiptKind();
    static ProjectConversationFailure tooFrequent();
    static ProjectConversationFailure staleTurn();
    static ProjectConversationFailure streamEnded();
    static ProjectConversationFailure fellBehind();
    static ProjectConversationFailure watchdogExpired();
    static ProjectConversationFailure watchdogExpiredAtHost();
    static ProjectConversationFailure foreignConnector();
    // A failure of no conversation kind, as the service reports it: a cancellation as cancelled,
    // anything else as a runtime failure.
    static ProjectConversationFailure mapped(const std::exception_ptr& error,
                                             bool projectUnchanged);
};

}  // namespace mirel::conversation
