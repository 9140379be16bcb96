#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace mirel::dashboard {

// The application's menu and keyboard commands. The stored text of each is its stable identity:
// the key of shortcut overrides, the identity of menu items ("mirel.command." + text) and of the
// shortcut editor's rows.
enum class MirelCommandID {
    newProject,
    openProject,
    searchProjects,
    settings,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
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
    export_,  // "export.present"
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
    showKeyboardShortcuts,
};
inline constexpr int kMirelCommandCount = 33;

// "project.new", "edit.select_all", ... and back by exact match.
std::string_view toString(MirelCommandID id);
std::optional<MirelCommandID> mirelCommandIDFromString(std::string_view text);
// Every command in declaration order.
std::span<const MirelCommandID> allMirelCommandIDs();

// The group a command is listed under in the shortcut editor.
enum class MirelCommandCategory { project, scene, export_, view, help };

// "project", "scene", "export", "view", "help" and back by exact match.
std::string_view toString(MirelCommandCategory category);
std::optional<MirelCommandCategory> mirelCommandCategoryFromString(std::string_view text);
std::span<const MirelCommandCategory> allMirelCommandCategories();
// "Files & Editing" / "文件与编辑", ...: English when `isEnglish`, else Simplified Chinese.
std::string_view title(MirelCommandCategory category, bool isEnglish);

}  // namespace mirel::dashboard
