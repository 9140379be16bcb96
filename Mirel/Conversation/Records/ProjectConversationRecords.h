#pragma once

// The stored agent conversation of one project (the side store's record) and the requests and
// results of the conversation commands. Plain values: copies are independent and equal when all
// fields are equal. The JSON coding is in ProjectConversationRecordCoding.h.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::conversation {

using agent::AgentRuntimeID;
using agent::ProjectConversationFailure;
using agent::ProjectConversationToolSummary;
using agent::ProjectConversationTurnState;
using agent::RuntimeDate;

struct ProjectConversationSchemaVersion {
    std::int64_t major = 1;
    std::int64_t minor = 7;
    friend bool operator==(const ProjectConversationSchemaVersion&,
                           const ProjectConversationSchemaVersion&) = default;
};
// Stamped on every save. 1.7 added the "notice" role and the messages' "sequence" and
// "unfinished" keys, which a 1.6 reader cannot take; files of 1.0 to 1.6 read with the defaults of
// what they lack.
inline constexpr ProjectConversationSchemaVersion kCurrentConversationSchema{1, 7};

// `notice`: a line of the application's own in the transcript (not said by either side).
enum class ProjectConversationMessageRole { user, assistant, notice };

// The transcript line stored when the runtime could not resume the project's thread and started
// a fresh one; its identifier starts with the prefix so the panel can show it in the user's
// language.
inline constexpr const char* kFreshThreadNoticeText =
    "The agent starts without its earlier context.";
inline constexpr const char* kFreshThreadNoticeIDPrefix = "notice_fresh_thread_";
// A line under a turn's answer that notes what the runtime said of a turn it ended without
// failing it (a message too large to read whole); its text is the runtime's English sentence, and
// its identifier starts with the prefix so the panel shows it in the user's language.
inline constexpr const char* kTurnNoteNoticeIDPrefix = "notice_turn_note_";

enum class ProjectConversationAttachmentKind { image, video };

struct ProjectConversationMessageAttachment {
    std::string id;
    ProjectConversationAttachmentKind kind = ProjectConversationAttachmentKind::image;
    std::string displayName;
    friend bool operator==(const ProjectConversationMessageAttachment&,
                           const ProjectConversationMessageAttachment&) = default;
};

// What the composer hands to a turn: a registered attachment.
struct ProjectConversationAttachmentReference {
    std::string id;
    ProjectConversationAttachmentKind kind = ProjectConversationAttachmentKind::image;
    std::string displayName;
    friend bool operator==(const ProjectConversationAttachmentReference&,
                           const ProjectConversationAttachmentReference&) = default;
};

struct ProjectConversationMessage {
    std::string id;
    std::optional<std::string> requestID;
    std::optional<std::string> turnID;
    ProjectConversationMessageRole role = ProjectConversationMessageRole::user;
    std::string text;
    std::vector<ProjectConversationMessageAttachment> attachments;
    RuntimeDate createdAt;
    // Position in the stored conversation, shared with the tool uses: orders records whose
    // whole-second times are equal. Absent in records stored before it was kept.
    std::optional<std::uint64_t> sequence;
    // An assistant answer cut short by its turn's end (Stop, Quit, a lost connection): the text
    // streamed until then, kept.
    bool unfinished = false;
    friend bool operator==(const ProjectConversationMessage&,
                           const ProjectConversationMessage&) = default;
};

struct ProjectConversationTurnRecord {
    std::string id;
    std::string requestID;
    std::string requestFingerprint;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::optional<std::string> runtimeThreadID;
    std::optional<std::string> runtimeTurnID;
    std::optional<std::string> modelID;
    ProjectConversationTurnState state = ProjectConversationTurnState::starting;
    RuntimeDate startedAt;
    std::optional<RuntimeDate> completedAt;
    std::optional<ProjectConversationFailure> failure;
    friend bool operator==(const ProjectConversationTurnRecord&,
                           const ProjectConversationTurnRecord&) = default;
};

// Whether a turn state is one of the three active ones (starting, running, awaiting approval).
bool isActiveTurnState(ProjectConversationTurnState state);

// ---- requests and results ----

struct StartProjectConversationTurnRequest {
    std::string projectID;
    std::string requestID;
    std::string text;
    std::optional<std::string> modelID;
    std::optional<std::string> reasoningEffort;
    std::vector<ProjectConversationAttachmentReference> attachments;
    friend bool operator==(const StartProjectConversationTurnRequest&,
                           const StartProjectConversationTurnRequest&) = default;
};

struct StartProjectConversationTurnResult {
    std::string projectID;
    std::string requestID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::optional<std::string> runtimeThreadID;
    std::optional<std::string> runtimeTurnID;
    ProjectConversationTurnState state = ProjectConversationTurnState::starting;
    bool replayed = false;
    friend bool operator==(const StartProjectConversationTurnResult&,
                           const StartProjectConversationTurnResult&) = default;
};

struct SteerProjectConversationTurnRequest {
    std::string projectID;
    std::string requestID;
    std::string runtimeTurnID;
    std::string text;
    friend bool operator==(const SteerProjectConversationTurnRequest&,
                           const SteerProjectConversationTurnRequest&) = default;
};
struct SteerProjectConversationTurnResult {
    std::string projectID;
    std::string requestID;
    std::string runtimeTurnID;
    bool accepted = false;
    friend bool operator==(const SteerProjectConversationTurnResult&,
                           const SteerProjectConversationTurnResult&) = default;
};

struct CancelProjectConversationTurnRequest {
    std::string projectID;
    std::string requestID;
    std::string runtimeTurnID;
    friend bool operator==(const CancelProjectConversationTurnRequest&,
                           const CancelProjectConversationTurnRequest&) = default;
};
struct CancelProjectConversationTurnResult {
    std::string projectID;
    std::string requestID;
    std::string runtimeTurnID;
    bool cancellationRequested = false;
    friend bool operator==(const CancelProjectConversationTurnResult&,
                           const CancelProjectConversationTurnResult&) = default;
};

struct RespondToProjectConversationApprovalRequest {
    std::string projectID;
    std::string requestID;
    std::string approvalID;
    agent::RuntimeApprovalResponse response;
    friend bool operator==(const RespondToProjectConversationApprovalRequest&,
                           const RespondToProjectConversationApprovalRequest&) = default;
};
struct RespondToProjectConversationApprovalResult {
    std::string projectID;
    std::string requestID;
    std::string approvalID;
    bool accepted = false;
    std::int64_t remainingApprovalCount = 0;
    friend bool operator==(const RespondToProjectConversationApprovalResult&,
                           const RespondToProjectConversationApprovalResult&) = default;
};

struct ClearProjectConversationRequest {
    std::string projectID;
    std::string requestID;
    friend bool operator==(const ClearProjectConversationRequest&,
                           const ClearProjectConversationRequest&) = default;
};
struct ClearProjectConversationResult {
    std::string projectID;
    std::string requestID;
    bool changed = false;
    friend bool operator==(const ClearProjectConversationResult&,
                           const ClearProjectConversationResult&) = default;
};

struct ConnectProjectConversationRequest {
    std::string projectID;
};
struct ConnectProjectConversationResult {
    std::string projectID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::string protocolVersion;
    friend bool operator==(const ConnectProjectConversationResult&,
                           const ConnectProjectConversationResult&) = default;
};
struct CloseProjectConversationSessionRequest {
    std::string projectID;
};
struct CloseProjectConversationSessionResult {
    std::string projectID;
    bool closed = false;
};

// ---- command receipts ----

enum class ProjectConversationCommandKind {
    steerTurn,
    cancelTurn,
    respondToApproval,
    clearConversation
};
enum class ProjectConversationCommandReceiptState { reserved, completed };

// The stored result of a completed command; the case index equals the command kind's.
using ProjectConversationCommandResult =
    std::variant<SteerProjectConversationTurnResult, CancelProjectConversationTurnResult,
                 RespondToProjectConversationApprovalResult, ClearProjectConversationResult>;

ProjectConversationCommandKind commandKind(const ProjectConversationCommandResult& result);

struct ProjectConversationCommandReceipt {
    ProjectConversationCommandKind kind = ProjectConversationCommandKind::steerTurn;
    std::string requestID;
    std::string reservationToken;
    std::optional<std::string> targetID;
    std::optional<std::string> requestFingerprint;
    ProjectConversationCommandReceiptState state = ProjectConversationCommandReceiptState::reserved;
    std::optional<ProjectConversationCommandResult> result;
    RuntimeDate createdAt;
    RuntimeDate updatedAt;
    friend bool operator==(const ProjectConversationCommandReceipt&,
                           const ProjectConversationCommandReceipt&) = default;
};

// ---- the snapshot ----

// The stored conversation of one project. Changed only by the operations below and by the
// service's event projection; saved by compare-and-swap on `storageRevision`.
struct ProjectConversationSnapshot {
    static constexpr std::size_t kMaximumMessages = 400;
    static constexpr std::size_t kMaximumTurns = 500;
    static constexpr std::size_t kMaximumTools = 1000;
    static constexpr std::size_t kMaximumReceipts = 1000;
    static constexpr std::size_t kMaximumArtifactsPerTool = 16;
    static constexpr std::size_t kMaximumToolFailureCharacters = 4000;

    ProjectConversationSchemaVersion schemaVersion;
    std::string projectID;
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    std::optional<std::string> runtimeThreadID;
    std::vector<ProjectConversationMessage> messages;
    std::vector<ProjectConversationTurnRecord> turns;
    std::vector<ProjectConversationToolSummary> tools;
    std::optional<std::vector<ProjectConversationCommandReceipt>> commandReceipts;
    std::optional<std::uint64_t> storageRevision;
    RuntimeDate updatedAt;

    friend bool operator==(const ProjectConversationSnapshot&,
                           const ProjectConversationSnapshot&) = default;

    // A conversation with nothing in it yet (version 1.6, present empty receipts, revision 0).
    static ProjectConversationSnapshot empty(std::string projectID, RuntimeDate now);

    // The last turn (from the end) in an active state.
    std::optional<ProjectConversationTurnRecord> activeTurn() const;

    // The position the next stored message or tool use takes: one past the highest position
    // kept so far (1 when none has one).
    std::uint64_t nextSequence() const;

    // ---- operations: pure, each returns the changed copy ----
    std::optional<ProjectConversationCommandReceipt> commandReceipt(
        ProjectConversationCommandKind kind, const std::string& requestID) const;
    // Throws ProjectConversationFailure (`internal_error`, `conversation_busy`).
    ProjectConversationSnapshot reservingCommand(const ProjectConversationCommandReceipt& receipt,
                                                 RuntimeDate now) const;
    ProjectConversationSnapshot appending(const ProjectConversationCommandReceipt& receipt,
                                          RuntimeDate now) const;
    ProjectConversationSnapshot appending(const ProjectConversationMessage& message,
                                          RuntimeDate now) const;
    ProjectConversationSnapshot appending(const ProjectConversationMessage& message,
                                          const ProjectConversationTurnRecord& turn,
                                          RuntimeDate now) const;
    ProjectConversationSnapshot finalizingRunningTools(const std::string& localTurnID,
                                                       ProjectConversationTurnState turnState,
                                                       const std::optional<std::string>& failure,
                                                       RuntimeDate now) const;
    ProjectConversationSnapshot upsertingTool(const ProjectConversationToolSummary& tool,
                                              const std::string& localTurnID,
                                              RuntimeDate now) const;
};

// "conversation_turn_", "conversation_message_", "conversation_attachment_",
// "conversation_event_" + a fresh lower-case UUID.
std::string makeConversationTurnID();
std::string makeConversationMessageID();
std::string makeConversationAttachmentID();
std::string makeConversationEventID();

}  // namespace mirel::conversation
