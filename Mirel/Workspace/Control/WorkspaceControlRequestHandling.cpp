/*
 * Converts playback states and history directions to their words and back, using one set of
 * constants for both ways so that they cannot drift apart.
 */
#include "Mirel/Workspace/Control/WorkspaceControlRequestHandling.h"

namespace mirel::workspace {

namespace {
constexpr std::string_view kPlaying = "playing";
constexpr std::string_view kPaused = "paused";
constexpr std::string_view kUndo = "undo";
constexpr std::string_view kRedo = "redo";
}  // namespace

std::string_view toString(WorkspaceControlPlaybackState state) {
    // Whatever is not playing reads as "paused", so a new enumerator needs its own case here and
    // in the parser.
    return state == WorkspaceControlPlaybackState::playing ? kPlaying : kPaused;
}

std::optional<WorkspaceControlPlaybackState> workspaceControlPlaybackStateFromString(
    std::string_view text) {
    // The match is exact and case-sensitive: "Playing" gives nullopt, which the caller has to
    // handle.
    if (text == kPlaying) {
        return WorkspaceControlPlaybackState::playing;
    }
    if (text == kPaused) {
        return WorkspaceControlPlaybackState::paused;
    }
    return std::nullopt;
}

std::string_view toString(WorkspaceControlHistoryDirection direction) {
    return direction == WorkspaceControlHistoryDirection::undo ? kUndo : kRedo;
}

std::optional<WorkspaceControlHistoryDirection> workspaceControlHistoryDirectionFromString(
    std::string_view text) {
    if (text == kUndo) {
        return WorkspaceControlHistoryDirection::undo;
    }
    if (text == kRedo) {
        return WorkspaceControlHistoryDirection::redo;
    }
    return std::nullopt;
}

}  // namespace mirel::workspace
