// mirel: the helper Codex starts as the project's MCP server.
//   mirel mcp serve --project <id> --library <id> [--workspace-control <folder>]

#include <filesystem>
#include <string>

#include "Mirel/AgentTool/AgentToolServer.h"

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "mcp" || std::string(argv[2]) != "serve") {
        return 2;
    }
    mirel::agenttool::AgentToolServer::Options options;
    options.packageFolder = std::filesystem::current_path();
    for (int index = 3; index + 1 < argc; index += 2) {
        const std::string name = argv[index];
        const std::string value = argv[index + 1];
        if (name == "--project") {
            options.projectID = value;
        } else if (name == "--library") {
            options.libraryID = value;
        } else if (name == "--workspace-control") {
            options.workspaceControl = std::filesystem::path(value);
        } else {
            return 2;
        }
    }
    if (options.projectID.empty() || options.libraryID.empty()) {
        return 2;
    }
    return mirel::agenttool::AgentToolServer(options).run();
}
