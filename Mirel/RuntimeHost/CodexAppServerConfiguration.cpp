/*
 * Checks a Codex launch configuration and turns it into the JSON that goes to Codex with a thread.
 * validate() starts with the textual rules, then asks the file system, then tests the numeric and
 * text limits, and throws at the first group that fails. threadConfig() does no checking of its
 * own and copies the MCP server's fields as they stand, so it counts on validate() having passed
 * before. The fixed instructions text at the end is kept apart from the configuration's
 * developerInstructions field, which is checked as the caller filled it.
 */
#include "Mirel/RuntimeHost/CodexAppServerConfiguration.h"

#include <unistd.h>

#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::runtimehost {

using agent::ProjectConversationFailure;
using Code = ProjectConversationFailure::Code;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
namespace fs = std::filesystem;

// The views returned point at string literals, so they stay valid after the call. threadConfig()
// writes these words as default_tools_approval_mode, so a changed word changes what Codex reads.
std::string_view toString(CodexMCPApprovalMode mode) {
    switch (mode) {
        case CodexMCPApprovalMode::automatic:
            return "auto";
        case CodexMCPApprovalMode::prompt:
            return "prompt";
        case CodexMCPApprovalMode::writes:
            return "writes";
        case CodexMCPApprovalMode::approve:
            return "approve";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast. The switch has
    // no default, so a compiler that warns about unhandled enumerators can point at a newly added
    // one.
    return "approve";
}

// Looks at the text alone, so a path that does not exist passes. Emptiness is tested first because
// front() on an empty string is undefined. The length counts grapheme clusters, so a path of 4096
// of them can take more bytes than that.
bool isValidLaunchPath(const fs::path& path) {
    const std::string text = path.string();
    return !text.empty() && text.front() == '/' && text.find('\n') == std::string::npos &&
           support::graphemeClusterCount(text) <= 4096;
}

namespace {

// The regular file test is needed because folders usually carry the execute bit too and would pass
// access() alone. It follows symbolic links, so a link to an executable passes, and with the
// error_code a missing file gives false instead of an exception.
bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The name becomes a key under mcp_servers in threadConfig(). A name such as mirel-2 passes, while
// mirel.2 does not, since the dot is not among the extra characters.
bool isServerName(const std::string& name) {
    return !name.empty() && support::graphemeClusterCount(name) <= 64 &&
           support::consistsOfAlphanumericsOr(name, "-_");
}

}  // namespace

// Malformed values are reported as runtimeProtocolError, things not found on this computer as
// runtimeUnavailable. Of the optional fields, only the MCP server's working directory and the
// proxy environment are looked at here.
void CodexAppServerConfiguration::validate() const {
    agent::ProjectConversationBounds::validateProjectID(projectID);
    const ProjectConversationFailure invalidPath(Code::runtimeProtocolError,
                                                 "A Codex launch path is invalid.", false, true,
                                                 "Recreate the Codex integration configuration.");
    // The loop goes over addresses, so no path is copied. The working directory is left out of it
    // because it is optional.
    for (const fs::path* path : {&codexExecutable, &projectDirectory, &mcpServer.executable}) {
        if (!isValidLaunchPath(*path)) {
            throw invalidPath;
        }
    }
    // No working directory is a valid choice: threadConfig() then writes no cwd.
    if (mcpServer.workingDirectory && !isValidLaunchPath(*mcpServer.workingDirectory)) {
        throw invalidPath;
    }
    // Comes after the path rules, so the file system is asked about absolute paths only. A
    // relative one would be looked up from this process's current directory.
    if (!isExecutableFile(codexExecutable) || !isExecutableFile(mcpServer.executable)) {
        throw ProjectConversationFailure(
            Code::runtimeUnavailable,
            "The configured Codex or Mirel MCP executable is unavailable.", false, true,
            "Install the required local executable and retry.");
    }
    std::error_code error;
    // A missing folder, a file in its place and a failed lookup all give false here, so they share
    // one message.
    if (!fs::is_directory(projectDirectory, error)) {
        throw ProjectConversationFailure(Code::runtimeUnavailable,
                                         "The Codex project workspace is unavailable.", false, true,
                                         "Open the Mirel project again and retry.");
    }
    // One failure serves all the limits below, so its message does not tell which of them was
    // broken.
    const ProjectConversationFailure invalidConfiguration(
        Code::runtimeProtocolError, "The Codex launch configuration is invalid.", false, true,
        "Recreate the Codex integration configuration.");
    // Counts the configured arguments only. The two relay words that threadConfig() may put in
    // front come on top, so Codex can be given up to 34.
    bool argumentsValid = mcpServer.arguments.size() <= 32;
    for (const std::string& argument : mcpServer.arguments) {
        // Once false, the flag stays false, and the short circuit spares measuring the arguments
        // that follow.
        argumentsValid = argumentsValid && !argument.empty() &&
                         support::graphemeClusterCount(argument) <= 2048 &&
                         argument.find('\n') == std::string::npos;
    }
    // Both ends of each range are allowed, and the defaults of 15, 300, 8388608 and 30 lie inside
    // them. developerInstructions has no default, so the caller must fill it. Unlike a path or an
    // argument it may hold line feeds, but no NUL. That search takes a character on purpose: the
    // string literal "\0" would count as empty and be found in any text.
    if (!isServerName(mcpServer.serverName) || !argumentsValid ||
        mcpServer.startupTimeoutSeconds < 1 || mcpServer.startupTimeoutSeconds > 60 ||
        mcpServer.toolTimeoutSeconds < 1 || mcpServer.toolTimeoutSeconds > 600 ||
        maximumJSONLineBytes < 65536 || maximumJSONLineBytes > 16777216 ||
        requestTimeoutSeconds < 1 || requestTimeoutSeconds > 120 || developerInstructions.empty() ||
        support::graphemeClusterCount(developerInstructions) > 8192 ||
        developerInstructions.find('\0') != std::string::npos) {
        throw invalidConfiguration;
    }
    for (const std::string* token : {&clientName, &clientTitle, &clientVersion}) {
        agent::ProjectConversationBounds::validateRuntimeToken(*token, Code::runtimeProtocolError);
    }
    if (proxyEnvironment) {
        proxyEnvironment->validate();
    }
}

// For a server named mirel the result has web_search, features with plugins off, and mcp_servers
// with one member, mirel. It owns copies of all values, so the configuration may change or go away
// afterwards.
JSONValue CodexAppServerConfiguration::threadConfig() const {
    JSONArray arguments;
    // The relay words must come first, with the configured arguments behind them. With the socket
    // /run/r.sock and the single argument mcp, the list is relay, /run/r.sock, mcp.
    if (helperRelaySocket) {
        arguments.push_back(JSONValue("relay"));
        arguments.push_back(JSONValue(helperRelaySocket->string()));
    }
    for (const std::string& argument : mcpServer.arguments) {
        arguments.push_back(JSONValue(argument));
    }
    // The timeouts become doubles without loss, as validate() holds them to 600 at most. The
    // server is always enabled, while required follows the descriptor.
    JSONObject server{
        {"command", JSONValue(mcpServer.executable.string())},
        {"args", JSONValue(std::move(arguments))},
        {"required", JSONValue(mcpServer.required)},
        {"enabled", JSONValue(true)},
        {"startup_timeout_sec", JSONValue(static_cast<double>(mcpServer.startupTimeoutSeconds))},
        {"tool_timeout_sec", JSONValue(static_cast<double>(mcpServer.toolTimeoutSeconds))},
        {"default_tools_approval_mode", JSONValue(std::string(toString(mcpServer.approvalMode)))},
    };
    if (mcpServer.workingDirectory) {
        server.set("cwd", JSONValue(mcpServer.workingDirectory->string()));
    }
    JSONObject servers;
    // The server object is moved from here, so further members, as cwd above, have to be set
    // before this line.
    servers.set(mcpServer.serverName, JSONValue(std::move(server)));
    return JSONValue(JSONObject{{"web_search", JSONValue("live")},
                                {"features", JSONValue(JSONObject{{"plugins", JSONValue(false)}})},
                                {"mcp_servers", JSONValue(std::move(servers))}});
}

// The text is built at the first call and lives until the program ends, so the reference may be
// kept. The literal is broken after each hexadecimal escape because such an escape takes in all
// hex digits that follow: written in one piece with "adding", it would swallow "add". A
// configuration that uses this text as its developerInstructions needs it to stay within the 8192
// characters that validate() allows.
const std::string& codexDeveloperInstructions() {
    static const std::string text =
        "You work in the one Mirel project already bound to this conversation. Use only the "
        "published Mirel project "
        "tools for project reads and writes; never inspect or edit the \xE2\x80\x9C"
        ".mirel\xE2\x80\x9D"
        " package, the "
        "project JSON or arbitrary paths. Project reads, edits, previews, validation and "
        "Mirel-managed "
        "non-overwriting render jobs are already authorised, so do not ask for confirmation per "
        "operation.\n\n"
        "Inspect the current project state before a write, use the returned revision and request "
        "identifiers as the "
        "tool contracts require, and use identifiers returned by catalogs instead of guessing. "
        "Within one turn, do "
        "not repeat an unchanged successful inspection or preview: reuse its result until a "
        "project write changes the "
        "revision, and retry only after an explicit failure or a stale result.\n\n"
        "Whenever the next required step has two or more current, authoritative, finite, "
        "user-meaningful "
        "alternatives and the user has neither chosen nor delegated the choice, run a "
        "structured-choice flow: read "
        "the relevant project state or catalog first, then use the structured user-input request "
        "instead of ending "
        "the turn with a prose list. This covers project or object disambiguation, devices and "
        "other catalog "
        "resources, presets, background-music categories and tracks, output variants and every "
        "equivalent bounded "
        "choice. Give options human-readable labels with short distinguishing descriptions, never "
        "bare identifiers, "
        "and keep the stable identifiers internal. Ask dependent choices in order within the same "
        "turn, then resume "
        "the task that was under way. Narrow large result sets first with the published query, "
        "pagination or a "
        "higher-level choice. A brief prose question is the fallback only when structured input is "
        "unavailable or "
        "cannot represent the decision. Do not use the flow for open-ended creative direction, "
        "native permission "
        "confirmation, destructive or project-external confirmation, or a choice the user already "
        "made.\n\n"
        "Background-music selection belongs to the user unless delegated: always read the "
        "installed background-music "
        "catalog first, ask for the category and then the track as dependent structured choices, "
        "never silently take "
        "the first by catalog order, and after the track is known install it keeping the user's "
        "requested volume or "
        "mute state.\n\n"
        "\xE2\x80\x9C"
        "Play\xE2\x80\x9D"
        ", \xE2\x80\x9C"
        "pause\xE2\x80\x9D"
        ", \xE2\x80\x9C"
        "preview here\xE2\x80\x9D"
        ", "
        "\xE2\x80\x9C"
        "undo the last step\xE2\x80\x9D"
        " and \xE2\x80\x9C"
        "redo\xE2\x80\x9D"
        " are workspace-control intents, "
        "not render or export requests: use a published workspace-control tool when there is one, "
        "never submit a "
        "render job just to play the workspace, and when the control is not published say that it "
        "is unavailable and "
        "stop, never exporting as a workaround.\n\n"
        "Internet search and network reads are normal and need no confirmation. Do not send user "
        "or project data out "
        "unless the request directly requires it. Native confirmation stays required for importing "
        "a local file, "
        "exporting or overwriting a file outside the project, or asking for elevated system "
        "permissions. If a "
        "required boundary is not published, stop instead of using shell commands, arbitrary paths "
        "or another "
        "workaround.\n\n"
        "Use product language in progress and final answers: do not mention skills or plugins, the "
        "MCP server, raw "
        "tool names, internal protocol fields, policy or error codes or implementation details "
        "unless the user asks "
        "for technical diagnostics. Describe routine work as human actions (for example "
        "\xE2\x80\x9C"
        "reading "
        "available devices\xE2\x80\x9D"
        ", \xE2\x80\x9C"
        "adding the device\xE2\x80\x9D"
        "), put the result and the next step "
        "first, and do not narrate routine plans in the first person. Never request, show or log "
        "credentials. After "
        "writes, verify the result and use a bounded preview or validation before submitting a "
        "final render.";
    return text;
}

}  // namespace mirel::runtimehost
