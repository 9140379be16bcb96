#pragma once

// The records the application and the runtime host exchange. Both executables compile this one
// definition and change together; the JSON coding is in RuntimeContractCoding.h.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"
#include "Mirel/Agent/Runtime/ProjectConversationFailure.h"

namespace mirel::agent {

using RuntimeDate = std::chrono::system_clock::time_point;

enum class AgentRuntimeID { codex };

// ---- models and accounts ----

struct AgentRuntimeReasoningEffort {
    std::string id;
    std::optional<std::string> description;
    friend bool operator==(const AgentRuntimeReasoningEffort&,
                           const AgentRuntimeReasoningEffort&) = default;
};

struct AgentRuntimeModel {
    std::string id;
    std::string displayName;
    bool hidden = false;
    bool isDefault = false;
    std::optional<std::string> defaultReasoningEffort;
    std::vector<AgentRuntimeReasoningEffort> supportedReasoningEfforts;
    std::vector<std::string> inputModalities;
    friend bool operator==(const AgentRuntimeModel&, const AgentRuntimeModel&) = default;
};

enum class AgentRuntimeAccountStatus {
    authenticated,
    authenticationRequired,
    authenticationNotRequired
};

struct AgentRuntimeAccount {
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    AgentRuntimeAccountStatus status = AgentRuntimeAccountStatus::authenticationRequired;
    std::optional<std::string> accountType;
    std::optional<std::string> planType;
    friend bool operator==(const AgentRuntimeAccount&, const AgentRuntimeAccount&) = default;
};

// ---- approvals and choices ----

enum class RuntimeApprovalKind { commandExecution, fileChange, mcpTool, choice, permissions };
enum class RuntimeApprovalDecision { accept, acceptForSession, decline, cancel };

struct ConversationChoiceOption {
    std::string id;
    std::string label;
    std::string description;
    friend bool operator==(const ConversationChoiceOption&,
                           const ConversationChoiceOption&) = default;
};

struct ConversationChoiceRequest {
    std::string id;
    std::string title;
    std::string prompt;
    std::vector<ConversationChoiceOption> options;
    std::int64_t minimumSelectionCount = 1;
    std::int64_t maximumSelectionCount = 1;
    bool allowsCustomResponse = false;
    bool isSensitive = false;
    friend bool operator==(const ConversationChoiceRequest&,
                           const ConversationChoiceRequest&) = default;
};

struct ConversationChoiceResponse {
    std::string requestID;
    std::vector<std::string> selectedOptionIDs;
    std::optional<std::string> customResponse;
    friend bool operator==(const ConversationChoiceResponse&,
                           const ConversationChoiceResponse&) = default;
};

// The user's answer: a decision on a plain approval, or the answers to the prompt's choices.
struct RuntimeApprovalResponse {
    std::variant<RuntimeApprovalDecision, std::vector<ConversationChoiceResponse>> value;
    friend bool operator==(const RuntimeApprovalResponse&,
                           const RuntimeApprovalResponse&) = default;
};

// What Codex read a command to do (`type`: "read", "listFiles", "search" or "unknown"), shown on
// the card under the command itself, which alone says what runs.
struct RuntimeCommandAction {
    std::string type;
    std::string command;
    std::optional<std::string> name;
    std::optional<std::string> path;
    std::optional<std::string> query;
    friend bool operator==(const RuntimeCommandAction&, const RuntimeCommandAction&) = default;
};

struct RuntimeApprovalPrompt {
    std::string id;
    RuntimeApprovalKind kind = RuntimeApprovalKind::commandExecution;
    std::string itemID;
    std::optional<std::string> toolName;
    std::string title;
    std::optional<std::string> summary;
    std::vector<RuntimeApprovalDecision> availableDecisions;
    std::vector<ConversationChoiceRequest> choiceRequests;
    // What the agent will do, shown whatever its reason (`summary`) says: a command and the
    // folder it runs in, the files a change touches, the permissions asked for.
    std::optional<std::string> command;
    std::optional<std::string> workingDirectory;
    std::vector<std::string> changedFiles;
    std::optional<std::string> requestedPermissions;
    // A command's parsed actions, and the lasting rules Codex proposes with it (lines
    // "commands starting: <words>", "network allow: <host>", "network deny: <host>"), which are
    // never chosen: the card says so.
    std::vector<RuntimeCommandAction> commandActions;
    std::vector<std::string> proposedRules;
    friend bool operator==(const RuntimeApprovalPrompt&, const RuntimeApprovalPrompt&) = default;
};

// ---- tool summaries and artifacts ----

enum class ProjectConversationToolKind { mcp, command, fileChange, webSearch, other };
enum class ProjectConversationToolState { running, completed, failed, declined, cancelled };
enum class ProjectConversationArtifactKind { image, video, audio };

struct ArtifactPreviewFrameSource {
    std::string requestID;
    std::int64_t index = 0;
    friend bool operator==(const ArtifactPreviewFrameSource&,
                           const ArtifactPreviewFrameSource&) = default;
};
struct ArtifactRenderOutputSource {
    std::string jobID;
    std::string kind;  // "movie" or "still_image"
    friend bool operator==(const ArtifactRenderOutputSource&,
                           const ArtifactRenderOutputSource&) = default;
};
struct ArtifactBundledAudioSource {
    std::string audioID;
    friend bool operator==(const ArtifactBundledAudioSource&,
                           const ArtifactBundledAudioSource&) = default;
};
using ProjectConversationArtifactSource =
    std::variant<ArtifactPreviewFrameSource, ArtifactRenderOutputSource,
                 ArtifactBundledAudioSource>;

struct ProjectConversationArtifact {
    std::string id;
    ProjectConversationArtifactKind kind = ProjectConversationArtifactKind::image;
    std::string displayName;
    std::optional<std::string> mimeType;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<double> durationSeconds;
    ProjectConversationArtifactSource source;
    friend bool operator==(const ProjectConversationArtifact&,
                           const ProjectConversationArtifact&) = default;
};

struct ProjectConversationToolSummary {
    std::string id;
    std::string turnID;
    ProjectConversationToolKind kind = ProjectConversationToolKind::other;
    std::optional<std::string> serverName;
    std::string toolName;
    ProjectConversationToolState state = ProjectConversationToolState::running;
    RuntimeDate startedAt;
    std::optional<RuntimeDate> completedAt;
    std::optional<std::int64_t> durationMilliseconds;
    std::optional<std::string> failureMessage;
    std::optional<std::vector<ProjectConversationArtifact>> artifacts;
    // The part of the project a read asked for, when the call named one.
    std::optional<std::string> section;
    // Position in the stored conversation, shared with the messages: orders records whose
    // whole-second times are equal. Absent in records stored before it was kept.
    std::optional<std::uint64_t> sequence;
    friend bool operator==(const ProjectConversationToolSummary&,
                           const ProjectConversationToolSummary&) = default;
};

// ---- conversation events ----

enum class ProjectConversationEventKind {
    runtimeConnected,
    runtimeDisconnected,
    turnStarted,
    assistantTextDelta,
    assistantMessageCompleted,
    toolStarted,
    toolCompleted,
    approvalRequested,
    approvalResolved,
    turnCompleted,
    warning,
    failed,
};

enum class ProjectConversationTurnState {
    starting,
    running,
    awaitingApproval,
    completed,
    failed,
    cancelled,
    disconnected
};

// What the host waits for before it reports the end of a turn it knows has ended: a commit of
// the turn's own helper that holds the project lock, or another program's hold on that lock.
// What the end of a stopped turn waits for at the host: the turn's own commit, another program's
// hold of the project lock, or (once Codex has confirmed the stop) the host's own report of it.
enum class RuntimeTurnEndWait { projectSave, projectLock, hostReport };

struct ProjectConversationEvent {
    std::string id;
    std::uint64_t sequence = 0;
    std::string projectID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::optional<std::string> runtimeThreadID;
    std::optional<std::string> runtimeTurnID;
    std::optional<std::string> itemID;
    ProjectConversationEventKind kind = ProjectConversationEventKind::warning;
    RuntimeDate createdAt;
    std::optional<std::string> text;
    std::optional<ProjectConversationToolSummary> tool;
    std::optional<RuntimeApprovalPrompt> approval;
    std::optional<ProjectConversationTurnState> turnState;
    std::optional<ProjectConversationFailure> failure;
    // Set on a warning while the host waits so: the turn's end comes when the wait is over.
    std::optional<RuntimeTurnEndWait> turnEndWait;
    friend bool operator==(const ProjectConversationEvent&,
                           const ProjectConversationEvent&) = default;
};

// ---- bootstrap, poll and probe ----

struct MirelRuntimeBootstrap {
    std::string libraryID;
    std::string projectID;
    std::string projectLibraryDirectoryURL;  // absolute file URL text of a folder (ends with "/")
    std::string projectDirectoryURL;
    std::string mcpExecutableURL;
    std::string clientVersion;
    std::optional<CodexProcessProxyEnvironment> proxyEnvironment;
    std::optional<std::string> workspaceControlDirectoryURL;
    friend bool operator==(const MirelRuntimeBootstrap&, const MirelRuntimeBootstrap&) = default;
};

struct RuntimeConnectResult {
    std::string projectID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::string protocolVersion;
    friend bool operator==(const RuntimeConnectResult&, const RuntimeConnectResult&) = default;
};

inline constexpr const char* kRuntimeProtocolVersion = "codex-app-server-jsonl-v2";

struct MirelRuntimeEventPoll {
    std::string projectID;
    std::uint64_t afterSequence = 0;
    std::int64_t limit = 128;
    friend bool operator==(const MirelRuntimeEventPoll&, const MirelRuntimeEventPoll&) = default;
};

struct MirelRuntimeEventBatch {
    std::string projectID;
    std::vector<ProjectConversationEvent> events;
    std::uint64_t latestSequence = 0;
    friend bool operator==(const MirelRuntimeEventBatch&, const MirelRuntimeEventBatch&) = default;
};

struct LocalCodexProviderProbeBootstrap {
    std::string clientVersion;
    std::optional<CodexProcessProxyEnvironment> proxyEnvironment;
    friend bool operator==(const LocalCodexProviderProbeBootstrap&,
                           const LocalCodexProviderProbeBootstrap&) = default;
};

struct LocalCodexProviderCatalogProbeRequest {
    LocalCodexProviderProbeBootstrap bootstrap;
    bool refreshAccount = false;
    friend bool operator==(const LocalCodexProviderCatalogProbeRequest&,
                           const LocalCodexProviderCatalogProbeRequest&) = default;
};

enum class LocalCodexInstallationStatus { installed, notInstalled };

struct LocalCodexProviderCatalog {
    AgentRuntimeAccount account;
    std::vector<AgentRuntimeModel> models;
    friend bool operator==(const LocalCodexProviderCatalog&,
                           const LocalCodexProviderCatalog&) = default;
};

// ---- session requests and results ----

struct RuntimeAccountReadRequest {
    std::string projectID;
    bool refreshToken = false;
    friend bool operator==(const RuntimeAccountReadRequest&,
                           const RuntimeAccountReadRequest&) = default;
};

struct RuntimeModelListRequest {
    std::string projectID;
    std::optional<std::string> cursor;
    std::int64_t limit = 100;
    bool includeHidden = false;
    friend bool operator==(const RuntimeModelListRequest&,
                           const RuntimeModelListRequest&) = default;
};

struct RuntimeModelListResult {
    std::string projectID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::vector<AgentRuntimeModel> models;
    std::optional<std::string> nextCursor;
    friend bool operator==(const RuntimeModelListResult&, const RuntimeModelListResult&) = default;
};

struct RuntimeConversationImageInput {
    std::string dataURL;
    friend bool operator==(const RuntimeConversationImageInput&,
                           const RuntimeConversationImageInput&) = default;
};

struct RuntimeTurnStartRequest {
    std::string projectID;
    std::string requestID;
    std::optional<std::string> existingThreadID;
    std::string text;
    std::vector<RuntimeConversationImageInput> imageInputs;
    std::optional<std::string> modelID;
    std::optional<std::string> reasoningEffort;
    friend bool operator==(const RuntimeTurnStartRequest&,
                           const RuntimeTurnStartRequest&) = default;
};

struct RuntimeTurnStartResult {
    std::string projectID;
    std::string requestID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::string threadID;
    std::string turnID;
    RuntimeDate startedAt;
    friend bool operator==(const RuntimeTurnStartResult&, const RuntimeTurnStartResult&) = default;
};

struct RuntimeTurnSteerRequest {
    std::string projectID;
    std::string requestID;
    std::string threadID;
    std::string turnID;
    std::string text;
    friend bool operator==(const RuntimeTurnSteerRequest&,
                           const RuntimeTurnSteerRequest&) = default;
};

struct RuntimeTurnSteerResult {
    std::string projectID;
    std::string requestID;
    std::string turnID;
    bool accepted = false;
    friend bool operator==(const RuntimeTurnSteerResult&, const RuntimeTurnSteerResult&) = default;
};

struct RuntimeTurnInterruptRequest {
    std::string projectID;
    std::string requestID;
    std::string threadID;
    std::string turnID;
    friend bool operator==(const RuntimeTurnInterruptRequest&,
                           const RuntimeTurnInterruptRequest&) = default;
};

struct RuntimeTurnInterruptResult {
    std::string projectID;
    std::string requestID;
    std::string turnID;
    bool accepted = false;
    friend bool operator==(const RuntimeTurnInterruptResult&,
                           const RuntimeTurnInterruptResult&) = default;
};

struct RuntimeApprovalResponseRequest {
    std::string projectID;
    std::string requestID;
    std::string approvalID;
    RuntimeApprovalResponse response;
    friend bool operator==(const RuntimeApprovalResponseRequest&,
                           const RuntimeApprovalResponseRequest&) = default;
};

struct RuntimeApprovalResponseResult {
    std::string projectID;
    std::string requestID;
    std::string approvalID;
    bool accepted = false;
    std::int64_t remainingApprovalCount = 0;
    friend bool operator==(const RuntimeApprovalResponseResult&,
                           const RuntimeApprovalResponseResult&) = default;
};

// ---- envelope ----

struct RuntimeShutdownRequest {
    std::string projectID;
    friend bool operator==(const RuntimeShutdownRequest&, const RuntimeShutdownRequest&) = default;
};
struct RuntimeInspectInstallationRequest {
    friend bool operator==(const RuntimeInspectInstallationRequest&,
                           const RuntimeInspectInstallationRequest&) = default;
};
struct RuntimeAcknowledgement {
    friend bool operator==(const RuntimeAcknowledgement&, const RuntimeAcknowledgement&) = default;
};

// The eleven commands, in declaration order (the variant index is the case).
using MirelRuntimeHostCommand =
    std::variant<RuntimeInspectInstallationRequest, LocalCodexProviderCatalogProbeRequest,
                 MirelRuntimeBootstrap, RuntimeAccountReadRequest, RuntimeModelListRequest,
                 RuntimeTurnStartRequest, RuntimeTurnSteerRequest, RuntimeTurnInterruptRequest,
                 RuntimeApprovalResponseRequest, MirelRuntimeEventPoll, RuntimeShutdownRequest>;

// The eleven payloads; the payload at index i answers the command at index i.
using MirelRuntimeHostPayload =
    std::variant<LocalCodexInstallationStatus, LocalCodexProviderCatalog, RuntimeConnectResult,
                 AgentRuntimeAccount, RuntimeModelListResult, RuntimeTurnStartResult,
                 RuntimeTurnSteerResult, RuntimeTurnInterruptResult, RuntimeApprovalResponseResult,
                 MirelRuntimeEventBatch, RuntimeAcknowledgement>;

struct MirelRuntimeHostRequest {
    std::string id;
    MirelRuntimeHostCommand command;
    friend bool operator==(const MirelRuntimeHostRequest&,
                           const MirelRuntimeHostRequest&) = default;
};

struct MirelRuntimeHostResponse {
    std::string id;
    std::optional<MirelRuntimeHostPayload> payload;
    std::optional<ProjectConversationFailure> failure;
    friend bool operator==(const MirelRuntimeHostResponse&,
                           const MirelRuntimeHostResponse&) = default;
};

inline constexpr const char* kInvalidRequestID = "invalid_request";

// "runtime_request_" + a fresh lower-case UUID.
std::string makeRuntimeRequestID();
// "runtime_event_" + a fresh lower-case UUID.
std::string makeRuntimeEventID();

}  // namespace mirel::agent
