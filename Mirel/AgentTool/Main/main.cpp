// mirel: the helper Codex starts as the project's MCP server.
//   mirel mcp serve --project <id> --library <id> [--workspace-control <folder>]
//                   [--host-socket <socket> --turn-session <id>]
//   mirel relay <relay socket> mcp serve …   (Codex inside its bounds: the host starts the helper)

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeHostTransport.h"
#include "Mirel/AgentTool/HelperRelayClient.h"
#include "Mirel/AgentTool/HostSocketTurnWord.h"
#include "Mirel/AgentTool/Main/AgentToolHelperMain.h"

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "relay") {
        return mirel::agenttool::runHelperRelay(argv[2],
                                                std::vector<std::string>(argv + 3, argv + argc));
    }
    return mirel::agenttool::runAgentToolHelper(
        argc, argv,
        [](const std::optional<std::filesystem::path>& hostSocket,
           const std::optional<std::string>& turnSession)
            -> std::shared_ptr<const mirel::agenttool::AgentTurnWordAsking> {
            if (!hostSocket || !turnSession)
                return nullptr;
            // The host is the runtime host executable beside this helper, never one named from
            // outside.
            return std::make_shared<mirel::agenttool::HostSocketTurnWord>(
                *hostSocket, *turnSession,
                mirel::agent::currentExecutablePath().parent_path() /
                    mirel::agent::kRuntimeHostExecutableName);
        });
}
