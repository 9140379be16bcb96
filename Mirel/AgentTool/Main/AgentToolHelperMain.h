#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/AgentTool/AgentTurnWord.h"

namespace mirel::agenttool {

// Who the helper asks whether a call's turn is live, given the host's socket and turn session
// named on its command line (both or neither); none refuses every change.
using AgentTurnWordFor = std::function<std::shared_ptr<const AgentTurnWordAsking>(
    const std::optional<std::filesystem::path>& hostSocket,
    const std::optional<std::string>& turnSession)>;

// The helper's command line, catalogs and tool server:
//   <helper> mcp serve --project <id> --library <id> [--workspace-control <folder>]
//                      [--host-socket <socket> --turn-session <id>]
// Serves standard input until it ends; 2 for a command line it does not take.
int runAgentToolHelper(int argc, char** argv, const AgentTurnWordFor& turnWordFor);

}  // namespace mirel::agenttool
