#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "Mirel/AgentTool/AgentTurnWord.h"

namespace mirel::agenttool {

// Asks the runtime host over its socket (see AgentTurnQuery.h), one question a connection. Only
// the host executable named here, of this user and an ancestor of this process, is believed.
class HostSocketTurnWord final : public AgentTurnWordAsking {
public:
    HostSocketTurnWord(std::filesystem::path socket, std::string session,
                       std::filesystem::path hostExecutable);
    AgentTurnWord ask(const std::string& projectID, const std::string& turnID) const override;

private:
    static bool isAncestorProcess(std::int64_t processID);

    std::filesystem::path socket_;
    std::string session_;
    std::filesystem::path hostExecutable_;
};

}  // namespace mirel::agenttool
