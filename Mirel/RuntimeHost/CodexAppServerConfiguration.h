#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

enum class CodexMCPApprovalMode { automatic, prompt, writes, approve };
std::string_view toString(CodexMCPApprovalMode mode);

// How Codex starts the application's `mirel` helper as its MCP server.
struct CodexMCPLaunchDescriptor {
    std::string serverName;
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    bool required = true;
    std::int64_t startupTimeoutSeconds = 15;
    std::int64_t toolTimeoutSeconds = 300;
    CodexMCPApprovalMode approvalMode = CodexMCPApprovalMode::approve;
    friend bool operator==(const CodexMCPLaunchDescriptor&,
                           const CodexMCPLaunchDescriptor&) = default;
};

// The launch configuration of one project's Codex session.
struct CodexAppServerConfiguration {
    std::string projectID;
    std::filesystem::path codexExecutable;
    std::filesystem::path projectDirectory;
    CodexMCPLaunchDescriptor mcpServer;
    std::string clientName = "mirel_linux";
    std::string clientTitle = "Mirel for Linux";
    std::string clientVersion;
    std::string developerInstructions;
    std::int64_t maximumJSONLineBytes = 8388608;
    std::int64_t requestTimeoutSeconds = 30;
    bool enableExperimentalApprovals = true;
    std::optional<agent::CodexProcessProxyEnvironment> proxyEnvironment;
    // The name of this session in the host's table of live turns (CodexTurnLiveness), which the
    // `mirel` helper asks before every change; a change of a turn that is not live is refused.
    std::optional<std::string> turnSession;
    // The project's lock in its library, under which the host writes a turn not live.
    std::optional<std::filesystem::path> projectLockFile;
    // The project library: no permission granted to Codex's shell may write into it. Without
    // it, no write access is granted at all.
    std::optional<std::filesystem::path> libraryFolder;
    // The launcher that starts Codex inside its bounds (CodexAgentBounds), with these folders
    // read-only there; without it Codex starts unbounded (the test doubles).
    std::optional<std::filesystem::path> boundsLauncher;
    std::vector<std::filesystem::path> readOnlyFolders;  // files too
    // Folders that gain no entry there (their entries stay as writable as they were).
    std::vector<std::filesystem::path> sealedFolders;
    // The only addresses of the computer's own Codex may reach there ("host:port", a model
    // provider on loopback).
    std::vector<std::string> loopbackEndpoints;
    // The only folders of the runtime folder left inside the bounds.
    std::vector<std::filesystem::path> keptRuntimeFolders;
    // The host's relay socket: Codex starts the helper as a relay to it (CodexHelperRelay), so the
    // helper itself runs outside the bounds.
    std::optional<std::filesystem::path> helperRelaySocket;
    // Mirel's own data, which holds `projectDirectory`: no file change of Codex's may land in it
    // outside that folder.
    std::optional<std::filesystem::path> dataFolder;
    // Mirel's runtime folder, which holds the workspace control channel the application acts on:
    // no file change of Codex's may land in it.
    std::optional<std::filesystem::path> runtimeFolder;
    friend bool operator==(const CodexAppServerConfiguration&,
                           const CodexAppServerConfiguration&) = default;

    // Checks the rules and the file system. Throws agent::ProjectConversationFailure.
    void validate() const;
    // The thread configuration sent with every thread start and resume.
    scene::JSONValue threadConfig() const;
};

// The launch path rule: an absolute path without line feeds of at most 4,096 characters.
bool isValidLaunchPath(const std::filesystem::path& path);

// The fixed developer instructions sent to Codex.
const std::string& codexDeveloperInstructions();

}  // namespace mirel::runtimehost
