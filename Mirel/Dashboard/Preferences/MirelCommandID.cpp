/*
 * Converts commands and command categories to their stored texts and back, and gives each category
 * its shown title. Going to text is an index into a table by enumerator value; coming back is a
 * linear search that answers nullopt when no text matches exactly. The tables must therefore
 * follow the declaration order of their enums. Returned views and spans refer to static data and
 * need no owner.
 */
#include "Mirel/Dashboard/Preferences/MirelCommandID.h"

#include <array>
#include <string>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::dashboard {

namespace {

// A new command needs its text at the position of its enumerator. Saved overrides are keyed by
// these texts, so changing one cuts the command off from overrides stored under the old text.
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

// Filled by casting 0 to 32, which gives valid commands only while the enumerators carry no
// explicit values and kMirelCommandCount matches their number.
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
};

// Must stay in enum order, because toString and title index it by value: export_ has the value 2
// and finds "export" in the third row.
constexpr std::array<CategoryText, 5> kCategories = {{
    {MirelCommandCategory::project, "project"},
    {MirelCommandCategory::scene, "scene"},
    {MirelCommandCategory::export_, "export"},
    {MirelCommandCategory::view, "view"},
    {MirelCommandCategory::help, "help"},
}};

constexpr std::array kCategoryCases = {MirelCommandCategory::project, MirelCommandCategory::scene,
                                       MirelCommandCategory::export_, MirelCommandCategory::view,
                                       MirelCommandCategory::help};

}  // namespace

std::string_view toString(MirelCommandID id) {
    return kCommandTexts[static_cast<std::size_t>(id)];
}

// Case and surrounding spaces count, and an empty text matches nothing: "Edit.Undo" gives nullopt.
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

// Returns a view into a static array that holds both languages, so the view survives a language
// switch.
std::string_view title(MirelCommandCategory category, bool isEnglish) {
    // Each category's title, English first, read once from the string tables
    // ("command.category.<identifier>").
    static const auto titles = [] {
        std::array<std::array<std::string, 2>, kCategories.size()> result;
        for (std::size_t index = 0; index < result.size(); ++index) {
            const std::string key = "command.category." + std::string(kCategories[index].stored);
            // Column 0 receives English and column 1 Chinese; the order of the language list must
            // agree with the index chosen in the return statement.
            std::size_t column = 0;
            for (const widgets::InterfaceLanguage language :
                 {widgets::InterfaceLanguage::english,
                  widgets::InterfaceLanguage::simplifiedChinese}) {
                const auto& table = widgets::Localization::shared().tables().table(language);
                const auto found = table.find(key);
                // A title the tables lack is shown as its key, such as "command.category.project",
                // rather than as an empty heading.
                result[index][column++] = found != table.end() ? found->second.toStdString() : key;
            }
        }
        return result;
    }();
    return titles[static_cast<std::size_t>(category)][isEnglish ? 0 : 1];
}

}  // namespace mirel::dashboard
