#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Support/MainThread.h"

namespace mirel::workspace {

// The playback state a control request asks for: "playing" or "paused".
enum class WorkspaceControlPlaybackState { playing, paused };
// The history step a control request asks for: "undo" or "redo".
enum class WorkspaceControlHistoryDirection { undo, redo };

std::string_view toString(WorkspaceControlPlaybackState state);
std::optional<WorkspaceControlPlaybackState> workspaceControlPlaybackStateFromString(
    std::string_view text);
std::string_view toString(WorkspaceControlHistoryDirection direction);
std::optional<WorkspaceControlHistoryDirection> workspaceControlHistoryDirectionFromString(
    std::string_view text);

// Start or pause playback in the open workspace; does not take the mutation turn.
struct WorkspaceControlPlaybackRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    WorkspaceControlPlaybackState state = WorkspaceControlPlaybackState::paused;

    friend bool operator==(const WorkspaceControlPlaybackRequest&,
                           const WorkspaceControlPlaybackRequest&) = default;
};

struct WorkspaceControlPlaybackResult {
    std::string projectID;
    std::string requestID;
    std::int64_t revision = 0;
    bool changed = false;
    WorkspaceControlPlaybackState state = WorkspaceControlPlaybackState::paused;
    double currentTimeSeconds = 0;
    double durationSeconds = 0;

    friend bool operator==(const WorkspaceControlPlaybackResult&,
                           const WorkspaceControlPlaybackResult&) = default;
};

// One undo or redo step of the workspace's history, made by automation; it takes the mutation
// turn, so it waits behind editor commits and the external synchronisation.
struct WorkspaceControlHistoryStepRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    WorkspaceControlHistoryDirection direction = WorkspaceControlHistoryDirection::undo;

    friend bool operator==(const WorkspaceControlHistoryStepRequest&,
                           const WorkspaceControlHistoryStepRequest&) = default;
};

struct WorkspaceControlHistoryStepResult {
    std::string projectID;
    std::string requestID;
    std::int64_t revision = 0;
    bool changed = false;
    WorkspaceControlHistoryDirection direction = WorkspaceControlHistoryDirection::undo;
    bool canUndo = false;
    bool canRedo = false;

    friend bool operator==(const WorkspaceControlHistoryStepResult&,
                           const WorkspaceControlHistoryStepResult&) = default;
};

// What the control channel asks of an open workspace; the workspace session implements it and
// registers with the control centre. Main thread only: each operation calls its `done` exactly
// once, on the main thread, later or before returning, with the result or the failure (a
// ProjectOperationFailure, or OperationCancelled for a bare cancellation; anything else is
// answered as the channel's internal failure).
class WorkspaceControlRequestHandling {
public:
    template <typename Result>
    using Completion = std::function<void(support::Outcome<Result>)>;

    virtual ~WorkspaceControlRequestHandling() = default;

    // The project identifier of the workspace's current document.
    virtual std::string controlledProjectID() const = 0;
    // Through the timeline's playback use case.
    virtual void setPlayback(const WorkspaceControlPlaybackRequest& request,
                             Completion<WorkspaceControlPlaybackResult> done) = 0;
    // Through the history model's navigation for automation.
    virtual void navigateHistory(const WorkspaceControlHistoryStepRequest& request,
                                 Completion<WorkspaceControlHistoryStepResult> done) = 0;
};

}  // namespace mirel::workspace
