#include "Mirel/Dashboard/Preferences/MirelCommandID.h"

#include <array>

namespace mirel::dashboard {

namespace {

constexpr std::array<std::string_view, kMirelCommandCount> kCommandTexts = {
    "project.new",
    "project.open",
    "project.search",
    "app.settings",
    "edit.undo",
    "edit.redo",
    "edit.cut",
    "edit.copy",
    "edit.paste",
    "edit.select_all",
    "project.remove",
    "scene.device.duplicate",
    "scene.device.remove",
    "scene.device.reset_layout",
    "animation.playback.toggle",
    "animation.timeline.start",
    "animation.timeline.previous_keyframe",
    "animation.timeline.previous_frame",
    "animation.timeline.next_frame",
    "animation.timeline.next_keyframe",
    "animation.timeline.end",
    "export.present",
    "view.inspector.toggle",
    "view.timeline.toggle",
    "view.preview.toggle",
    "view.inspector.camera",
    "view.inspector.background",
    "view.inspector.device",
    "view.inspector.environment",
    "view.inspector.labels",
    "view.inspector.audio",
    "view.inspector.history",
    "help.keyboard_shortcuts",
};

constexpr auto kCommands = [] {
    std::array<MirelCommandID, kMirelCommandCount> commands{};
    for (std::size_t index = 0; index < commands.size(); ++index) {
        commands[index] = static_cast<MirelCommandID>(index);
    }
    return commands;
}();

struct CategoryText {
    MirelCommandCategory category;
    std::string_view stored;
    std::string_view english;
    std::string_view chinese;
};

constexpr std::array<CategoryText, 5> kCategories = {{
    {MirelCommandCategory::project, "project", "Files & Editing", "文件与编辑"},
    {MirelCommandCategory::scene, "scene", "Scene & Animation", "场景与动画"},
    {MirelCommandCategory::export_, "export", "Export", "导出"},
    {MirelCommandCategory::view, "view", "View", "显示"},
    {MirelCommandCategory::help, "help", "Help", "帮助"},
}};

constexpr std::array kCategoryCases = {MirelCommandCategory::project, MirelCommandCategory::scene,
                                       MirelCommandCategory::export_, MirelCommandCategory::view,
                                       MirelCommandCategory::help};

}  // namespace

std::string_view toString(MirelCommandID id) {
    return kCommandTexts[static_cast<std::size_t>(id)];
}

std::optional<MirelCommandID> mirelCommandIDFromString(std::string_view text) {
    for (std::size_t index = 0; index < kCommandTexts.size(); ++index) {
        if (kCommandTexts[index] == text) {
            return static_cast<MirelCommandID>(index);
        }
    }
    return std::nullopt;
}

std::span<const MirelCommandID> allMirelCommandIDs() {
    return kCommands;
}

std::string_view toString(MirelCommandCategory category) {
    return kCategories[static_cast<std::size_t>(category)].stored;
}

std::optional<MirelCommandCategory> mirelCommandCategoryFromString(std::string_view text) {
    for (const CategoryText& entry : kCategories) {
        if (entry.stored == text) {
            return entry.category;
        }
    }
    return std::nullopt;
}

std::span<const MirelCommandCategory> allMirelCommandCategories() {
    return kCategoryCases;
}

std::string_view title(MirelCommandCategory category, bool isEnglish) {
    const CategoryText& entry = kCategories[static_cast<std::size_t>(category)];
    return isEnglish ? entry.english : entry.chinese;
}

}  // namespace mirel::dashboard
