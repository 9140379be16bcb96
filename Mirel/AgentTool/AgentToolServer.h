#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/AgentTool/AgentCatalogChecks.h"
#include "Mirel/AgentTool/AgentTurnWord.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::agenttool {

// The `mirel` helper that Codex starts as its Model Context Protocol server for one project:
// newline-delimited JSON-RPC on standard input and output, with tools that read the project, apply
// scene operations to it through the library's transactions (project lock, receipt, replay of a
// repeated request) and drive the open workspace through its control channel (playback and
// history). The package folder must be "<projectID>.mirel" directly inside the project library.
// The read gives the scene in the form the operations take, whole or one section at a time, and
// the agent's operations pass the installed catalog's checks before they commit.
class AgentToolServer {
public:
    struct Options {
        std::string projectID;
        std::string libraryID;
        std::filesystem::path packageFolder;  // the project's package (the working folder)
        std::optional<std::filesystem::path> workspaceControl;
        // Who is asked whether the turn of a call is live (the runtime host, see
        // AgentTurnQuery.h): every change is refused unless it says live for the call's turn,
        // and without it every change is refused.
        std::shared_ptr<const AgentTurnWordAsking> turnWord;
        // The host's session of this helper's Codex, named in each workspace control request
        // with the call's turn: the app carries a request out only while that turn is live.
        std::optional<std::string> turnSession;
        std::chrono::milliseconds controlTimeout = std::chrono::seconds(10);
        AgentCatalogChecks catalog;
    };

    explicit AgentToolServer(Options options);
    // Answers one JSON-RPC message line; nothing for a notification.
    std::optional<std::string> handleLine(const std::string& line);
    // Reads standard input until it ends.
    int run();

private:
    scene::JSONValue toolsList() const;
    scene::JSONValue callTool(const std::string& name, const scene::JSONValue& arguments);
    scene::JSONValue readProject(const scene::JSONValue& arguments) const;
    scene::JSONValue applySceneOperations(const scene::JSONValue& arguments) const;
    scene::JSONValue workspaceControl(const std::string& kind, const std::string& value,
                                      const scene::JSONValue& arguments);
    // What the runtime host says of the turn of the current call.
    AgentTurnWord turnWord() const;

    Options options_;
    // The turn Codex named in the metadata of the tool call being answered.
    std::optional<std::string> callTurnID_;
};

}  // namespace mirel::agenttool
