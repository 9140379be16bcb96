#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace mirel::workspace {

// The actions of the workspace menu items. The application's menus send them to the command
// responder of the active workspace window (WorkspaceHistoryCommandResponder), which validates and
// performs them. Each has a fixed selector text, used as the action's stable name.
enum class MirelWorkspaceMenuAction {
    removeProject,
    duplicateDevice,
    removeDevice,
    resetDeviceLayout,
    togglePlayback,
    jumpToStart,
    previousKeyframe,
    previousFrame,
    nextFrame,
    nextKeyframe,
    jumpToEnd,
    presentExport,
    toggleInspector,
    toggleTimeline,
    togglePreview,
    inspectorCamera,
    inspectorBackground,
    inspectorDevice,
    inspectorEnvironment,
    inspectorLabels,
    inspectorAudio,
    inspectorHistory,
};

inline constexpr std::size_t kMirelWorkspaceMenuActionCount = 22;

// Every action in menu-table order.
const std::array<MirelWorkspaceMenuAction, kMirelWorkspaceMenuActionCount>&
allMirelWorkspaceMenuActions();

// The selector text of an action ("mirelRemoveProject:"), and back by exact match.
std::string_view toString(MirelWorkspaceMenuAction action);
std::optional<MirelWorkspaceMenuAction> mirelWorkspaceMenuActionFromString(std::string_view text);

}  // namespace mirel::workspace
