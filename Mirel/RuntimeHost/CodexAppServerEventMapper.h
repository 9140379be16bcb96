#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

struct CodexEventContext {
    std::string projectID;
    std::optional<std::string> threadID;
    std::optional<std::string> turnID;
};

struct CodexMappedEvent {
    agent::ProjectConversationEventKind kind = agent::ProjectConversationEventKind::warning;
    std::optional<std::string> threadID;
    std::optional<std::string> turnID;
    std::optional<std::string> itemID;
    std::optional<std::string> text;
    std::optional<agent::ProjectConversationToolSummary> tool;
    std::optional<agent::ProjectConversationTurnState> turnState;
    std::optional<agent::ProjectConversationFailure> failure;
};

// How the answer to an approval is written back to Codex.
struct CodexUserInputShape {
    std::vector<agent::ConversationChoiceRequest> requests;
};
struct CodexPermissionsShape {
    scene::JSONValue profile;
};
struct CodexDecisionShape {};
struct CodexMCPToolElicitationShape {};
using CodexApprovalResponseShape = std::variant<CodexUserInputShape, CodexPermissionsShape,
                                                CodexDecisionShape, CodexMCPToolElicitationShape>;

struct CodexMappedApproval {
    std::string threadID;
    std::string turnID;
    std::string itemID;
    agent::RuntimeApprovalKind kind = agent::RuntimeApprovalKind::commandExecution;
    std::optional<std::string> toolName;
    std::string title;
    std::optional<std::string> summary;
    std::vector<agent::RuntimeApprovalDecision> availableDecisions;
    std::vector<agent::ConversationChoiceRequest> choiceRequests;
    CodexApprovalResponseShape responseShape;
    // What the user consents to, shown whatever the reason in `summary` says: the command and
    // its folder, the files a change touches, the permissions asked for.
    std::optional<std::string> command;
    std::optional<std::string> workingDirectory;
    std::vector<std::string> changedFiles;
    // The permissions asked for: a permission request's, or those a command asks to run with.
    std::optional<std::string> requestedPermissions;
    // A command's parsed actions, and the lasting rules Codex proposes with it, which no answer
    // chooses (lines as `agent::RuntimeApprovalPrompt::proposedRules` has them).
    std::vector<agent::RuntimeCommandAction> commandActions;
    std::vector<std::string> proposedRules;
    // Set when the request is refused: the sentence the person reads in its row and Codex gets.
    std::optional<std::string> refusal;
};

// What no grant may reach: write access to the project library is never given to Codex's shell.
struct CodexGrantBounds {
    std::optional<std::filesystem::path> libraryFolder;  // none: every write grant is refused
    // Codex's working folder: relative paths start there, and a file change may write in it.
    std::optional<std::filesystem::path> projectDirectory;
    // Mirel's own data, which holds Codex's working folder: no file change may land elsewhere in
    // it.
    std::optional<std::filesystem::path> dataFolder;
    // Mirel's runtime folder (the workspace control channel): no file change may land in it.
    std::optional<std::filesystem::path> runtimeFolder;
};

// The most a command approval's command may hold (bytes), and a file approval's files.
inline constexpr std::size_t kMaximumApprovalCommandBytes = 131072;
inline constexpr std::size_t kMaximumApprovalFiles = 256;
// The most parsed actions and proposed rules a command approval may hold, each list within
// kMaximumApprovalCommandBytes of text.
inline constexpr std::size_t kMaximumApprovalCommandActions = 64;
inline constexpr std::size_t kMaximumApprovalProposedRules = 16;

// Pure functions from Codex notifications and server requests to conversation events and
// approvals. They never fail: what they cannot use yields nothing.
namespace CodexAppServerEventMapper {
std::optional<CodexMappedEvent> notification(const std::string& method,
                                             const scene::JSONValue& params,
                                             const CodexEventContext& context,
                                             agent::RuntimeDate now);
std::pair<agent::ProjectConversationTurnState, std::optional<agent::ProjectConversationFailure>>
turnCompletion(const scene::JSONValue* status, const scene::JSONValue* error);
agent::ProjectConversationFailure runtimeFailure(const scene::JSONValue* error,
                                                 const std::string& fallback);
std::optional<CodexMappedApproval> approval(const std::string& method,
                                            const scene::JSONValue& params,
                                            const std::string& expectedMCPServerName,
                                            const std::optional<std::string>& expectedThreadID,
                                            const std::optional<std::string>& expectedTurnID,
                                            const CodexGrantBounds& bounds = {});
std::optional<agent::ProjectConversationToolSummary> toolSummary(
    const scene::JSONValue& item, const std::string& type, const std::string& itemID,
    const std::string& turnID, bool completed, agent::RuntimeDate now);
std::optional<std::vector<agent::ProjectConversationArtifact>> artifacts(
    const std::string& toolName, const scene::JSONValue* structured);
bool isApprovalMethod(const std::string& method);
// The paths of the "changes" of a file change item (or request), each moved file's target after
// it: nothing when it has none, more than the bound, or one that is not a one-line path.
std::optional<std::vector<std::string>> changedFiles(const scene::JSONValue& container);
// Why Codex may not make a file change itself: one of its paths lands (relative paths from the
// working folder, `..` and symbolic links resolved as far as the path exists) in the project
// library, in Mirel's own data outside the working folder or in its runtime folder, or cannot be
// placed at all, or the
// library is unknown. Nothing when every path lands elsewhere.
std::optional<std::string> fileChangeRefusal(const std::vector<std::string>& files,
                                             const CodexGrantBounds& bounds);
}  // namespace CodexAppServerEventMapper

}  // namespace mirel::runtimehost
