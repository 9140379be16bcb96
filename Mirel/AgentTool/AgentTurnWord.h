#pragma once

#include <string>

namespace mirel::agenttool {

// What the helper heard when it asked whether the turn of a tool call is live. Only `live` lets a
// change through; every other word refuses it, each with its own sentence.
enum class AgentTurnWord {
    live,
    ended,            // the host says the turn is not live
    noHost,           // the helper was given no host to ask
    noTurnNamed,      // the call names no turn
    hostUnreachable,  // nothing at the host's address took the question
    hostNotVerified,  // what answered is not the host that started this helper's Codex
    noAnswerInTime,   // the host took the question and gave no answer within the bound
    noAnswer,         // the host closed the question without an answer
    unclearAnswer,    // an answer that is not about this very question
};

// Asks whether the turn `turnID` of the project `projectID` is live. Blocking, bounded.
class AgentTurnWordAsking {
public:
    virtual ~AgentTurnWordAsking() = default;
    virtual AgentTurnWord ask(const std::string& projectID, const std::string& turnID) const = 0;
};

}  // namespace mirel::agenttool
