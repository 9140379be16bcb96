/*
 * Expands a compile-time command table into lookup structures on first use and judges shortcut
 * override maps against them. The table, the enumerators of MirelCommandID and the title array are
 * joined by position, so all of them must keep the same order. Validation first looks at each
 * override alone, then works out the effective shortcut of every command and searches those for
 * duplicates. Shown titles come from the string tables, while the titles inside the definitions
 * are the fixed Chinese ones. The shared data is built once and only read afterwards, so
 * references and spans handed out stay valid.
 */
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"

#include <QString>
#include <array>
#include <vector>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::dashboard {

namespace {

using PreferencesFailureCode = InstallationPreferencesFailure::Code;
using ID = MirelCommandID;
using Category = MirelCommandCategory;
using Modifiers = InstallationShortcutModifiers;

constexpr auto kCommand = Modifiers::command();
constexpr auto kOption = Modifiers::option();
constexpr auto kShift = Modifiers::shift();
constexpr auto kNone = Modifiers::none();

// The constexpr form of a definition: views of string literals instead of owning strings. Tables
// copies each entry into a MirelCommandDefinition when it is built.
struct CommandEntry {
    ID id;
    Category category;
    std::string_view stored;
    std::string_view systemImage;
    // Decides whether `modifiers` and `key` count at all. Empty modifiers cannot serve as the mark
    // for "no shortcut", because space without a modifier is a real default.
    bool hasShortcut;
    Modifiers modifiers;
    std::string_view key;
    bool isCustomizable;
    bool showsInShortcutSettings;
};

// `listed` is a parameter here because commands without a default differ in it: removeProject is
// hidden from the shortcut editor, the other three are shown.
constexpr CommandEntry noShortcut(ID id, Category category, std::string_view stored,
                                  std::string_view systemImage, bool isCustomizable, bool listed) {
    return {id, category, stored, systemImage, false, kNone, {}, isCustomizable, listed};
}

// A command with a default shortcut is always listed in the shortcut editor, even when it is not
// customizable, as with undo.
constexpr CommandEntry withShortcut(ID id, Category category, std::string_view stored,
                                    std::string_view systemImage, Modifiers modifiers,
                                    std::string_view key, bool isCustomizable) {
    return {id, category, stored, systemImage, true, modifiers, key, isCustomizable, true};
}

// The catalog in order: stored title (the shown titles are the string tables'
// "command.<identifier>" texts), symbol, default shortcut, customizable, listed in the shortcut
// editor.
constexpr std::array<CommandEntry, kMirelCommandCount> kEntries = {{
    noShortcut(ID::newProject, Category::project, "新建项目…", "plus.rectangle.on.folder", false,
               true),
    withShortcut(ID::openProject, Category::project, "打开项目…", "folder", kCommand, "o", true),
    withShortcut(ID::searchProjects, Category::project, "搜索项目", "magnifyingglass", kCommand,
                 "k", true),
    withShortcut(ID::settings, Category::project, "设置…", "gearshape", kCommand, ",", false),
    withShortcut(ID::undo, Category::project, "撤销", "arrow.uturn.backward", kCommand, "z", false),
    withShortcut(ID::redo, Category::project, "重做", "arrow.uturn.forward", kCommand | kShift, "z",
                 false),
    withShortcut(ID::cut, Category::project, "剪切", "scissors", kCommand, "x", false),
    withShortcut(ID::copy, Category::project, "复制", "doc.on.doc", kCommand, "c", false),
    withShortcut(ID::paste, Category::project, "粘贴", "doc.on.clipboard", kCommand, "v", false),
    withShortcut(ID::selectAll, Category::project, "全选", "selection.pin.in.out", kCommand, "a",
                 false),
    noShortcut(ID::removeProject, Category::project, "删除项目…", "trash", false, false),
    withShortcut(ID::duplicateDevice, Category::scene, "复制所选设备", "plus.square.on.square",
                 kCommand, "d", true),
    withShortcut(ID::removeDevice, Category::scene, "删除所选设备", "trash", kNone, "delete", true),
    // Ctrl+Shift+Delete: GNOME and KDE take Ctrl+Alt+Delete for their log-out dialog, so that
    // combination never reaches the application.
    withShortcut(ID::resetDeviceLayout, Category::scene, "重置设备布局", "arrow.counterclockwise",
                 kCommand | kShift, "delete", true),
    withShortcut(ID::togglePlayback, Category::scene, "播放 / 暂停", "playpause", kNone, "space",
                 true),
    withShortcut(ID::jumpToStart, Category::scene, "跳到开头", "backward.end", kCommand,
                 "leftArrow", true),
    withShortcut(ID::previousKeyframe, Category::scene, "上一个关键点", "backward.frame", kOption,
                 "leftArrow", true),
    withShortcut(ID::previousFrame, Category::scene, "上一帧", "backward", kNone, "leftArrow",
                 true),
    withShortcut(ID::nextFrame, Category::scene, "下一帧", "forward", kNone, "rightArrow", true),
    withShortcut(ID::nextKeyframe, Category::scene, "下一个关键点", "forward.frame", kOption,
                 "rightArrow", true),
    withShortcut(ID::jumpToEnd, Category::scene, "跳到结尾", "forward.end", kCommand, "rightArrow",
                 true),
    withShortcut(ID::export_, Category::export_, "导出…", "square.and.arrow.up", kCommand | kShift,
                 "e", true),
    withShortcut(ID::toggleInspector, Category::view, "显示检查器", "sidebar.right",
                 kCommand | kOption, "i", true),
    noShortcut(ID::toggleTimeline, Category::view, "显示时间线",
               "rectangle.bottomthird.inset.filled", true, true),
    noShortcut(ID::togglePreview, Category::view, "预览模式", "eye", true, true),
    withShortcut(ID::inspectorCamera, Category::view, "相机", "camera", kCommand, "1", true),
    withShortcut(ID::inspectorBackground, Category::view, "背景", "square.3.layers.3d.down.right",
                 kCommand, "2", true),
    withShortcut(ID::inspectorDevice, Category::view, "设备", "iphone.gen3", kCommand, "3", true),
    withShortcut(ID::inspectorEnvironment, Category::view, "环境", "globe.americas", kCommand, "4",
                 true),
    withShortcut(ID::inspectorLabels, Category::view, "文字", "character.textbox", kCommand, "5",
                 true),
    withShortcut(ID::inspectorAudio, Category::view, "音频", "speaker.wave.2", kCommand, "6", true),
    withShortcut(ID::inspectorHistory, Category::view, "历史记录", "clock.arrow.circlepath",
                 kCommand, "7", true),
    withShortcut(ID::showKeyboardShortcuts, Category::help, "快捷键…", "keyboard", kCommand, "/",
                 false),
}};

// These sentences stay Chinese whatever the interface language is. All but kReserved are thrown
// with the code invalidArgument, so only the text tells those cases apart.
constexpr std::string_view kUnsupportedModifiers = "快捷键包含不受支持的修饰键。";
constexpr std::string_view kUnsupportedKey = "该按键暂不支持作为快捷键。";
constexpr std::string_view kModifierRequired = "字母、数字和符号快捷键至少需要一个修饰键。";
constexpr std::string_view kReserved = "该快捷键由系统或 Mirel 的基础命令保留。";
constexpr std::string_view kInvalidCommand = "快捷键对应的命令无效。";

// A string-table text in one language, the key itself when the tables lack it.
QString tableText(widgets::InterfaceLanguage language, std::string_view key) {
    const auto& table = widgets::Localization::shared().tables().table(language);
    const auto found = table.find(key);
    // The length is passed along because a string_view need not end in a null character.
    return found != table.end() ? found->second
                                : QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Each command's shown title, English first, read once from the string tables.
const std::array<std::array<std::string, 2>, kMirelCommandCount>& commandTitles() {
    // Built by the first caller while concurrent callers wait, as the language guarantees for
    // local statics. Both languages are stored, so a later language switch needs no rebuild.
    static const auto titles = [] {
        std::array<std::array<std::string, 2>, kMirelCommandCount> result;
        for (std::size_t index = 0; index < result.size(); ++index) {
            // The cast relies on enumerators that run from 0 without gaps. Index 0 is newProject
            // and gives the key "command.project.new".
            const std::string key = "command." + std::string(toString(static_cast<ID>(index)));
            result[index] = {
                tableText(widgets::InterfaceLanguage::english, key).toStdString(),
                tableText(widgets::InterfaceLanguage::simplifiedChinese, key).toStdString()};
        }
        return result;
    }();
    return titles;
}

// Everything derived from kEntries. `byID` holds copies, but `listed` points into `definitions`,
// so that vector must not change after construction, and a copied Tables would still point into
// the original.
struct Tables {
    std::vector<MirelCommandDefinition> definitions;
    std::map<ID, MirelCommandDefinition> byID;
    std::vector<const MirelCommandDefinition*> listed;
    std::vector<InstallationKeyboardShortcut> reserved;

    Tables() {
        definitions.reserve(kEntries.size());
        for (const CommandEntry& entry : kEntries) {
            MirelCommandDefinition definition;
            definition.id = entry.id;
            definition.category = entry.category;
            definition.title = std::string(entry.stored);
            definition.systemImage = std::string(entry.systemImage);
            // Entries without a shortcut leave the optional empty, which lets validation skip them
            // instead of treating an empty key as a shortcut.
            if (entry.hasShortcut) {
                definition.defaultShortcut =
                    InstallationKeyboardShortcut{std::string(entry.key), entry.modifiers};
            }
            definition.isCustomizable = entry.isCustomizable;
            definition.showsInShortcutSettings = entry.showsInShortcutSettings;
            definitions.push_back(std::move(definition));
        }
        // A second pass, so that the pointers are taken when the vector is complete and no
        // push_back can move the elements they refer to.
        for (const MirelCommandDefinition& definition : definitions) {
            byID.emplace(definition.id, definition);
            if (definition.showsInShortcutSettings) {
                listed.push_back(&definition);
            }
        }
        // Reserved shortcuts are tested against overrides only; the catalog's own defaults do not
        // pass through that check.
        for (const char* key : {"q", "w", "m", "h"}) {
            reserved.push_back({key, kCommand});
        }
        reserved.push_back({"h", kCommand | kOption});
    }
};

// The single instance, built on first use. It lives until the program ends, which is why the
// accessors below can return references and spans into it.
const Tables& tables() {
    static const Tables shared;
    return shared;
}

[[noreturn]] void fail(PreferencesFailureCode code, std::string_view message) {
    throw InstallationPreferencesFailure::validation(code, std::string(message));
}

// One override's key and modifiers, in the order the checks are specified.
void validateShortcut(const InstallationKeyboardShortcut& shortcut) {
    // The four low bits are the supported modifiers, so 0 to 15 pass and 16 fails. After the cast
    // to unsigned a negative raw value would be huge and fail too.
    if (static_cast<std::uint64_t>(shortcut.modifiers.rawValue) > 15) {
        fail(PreferencesFailureCode::invalidArgument, kUnsupportedModifiers);
    }
    // Named keys skip both the character test and the modifier requirement, so they may be used
    // alone.
    const bool named = InstallationKeyboardShortcut::isNamedKey(shortcut.key);
    if (!named) {
        // Exactly one printable ASCII character other than the space, not an upper-case letter.
        const bool supported = shortcut.key.size() == 1 && shortcut.key[0] >= 0x21 &&
                               shortcut.key[0] <= 0x7E &&
                               !(shortcut.key[0] >= 'A' && shortcut.key[0] <= 'Z');
        // "e" is one byte, 0x65, and passes. "E" fails the upper-case test, and "é" takes two
        // bytes in UTF-8 and fails the size test.
        if (!supported) {
            fail(PreferencesFailureCode::invalidArgument, kUnsupportedKey);
        }
        if (shortcut.modifiers.isEmpty()) {
            fail(PreferencesFailureCode::invalidArgument, kModifierRequired);
        }
    }
    // Comes last, so a malformed shortcut is reported as an invalid argument before the question
    // of reservation arises.
    for (const InstallationKeyboardShortcut& reserved : tables().reserved) {
        if (shortcut == reserved) {
            fail(PreferencesFailureCode::reservedShortcut, kReserved);
        }
    }
}

}  // namespace

// Looks the text up by the definition's id and does not read its `title` member. The returned view
// points into the static title array and stays valid until the program ends.
std::string_view title(const MirelCommandDefinition& definition, bool isEnglish) {
    return commandTitles()[static_cast<std::size_t>(definition.id)][isEnglish ? 0 : 1];
}

namespace MirelCommandCatalog {

std::span<const MirelCommandDefinition> definitions() {
    return tables().definitions;
}

const std::map<MirelCommandID, MirelCommandDefinition>& byID() {
    return tables().byID;
}

// Uses the enumerator's value as the index, which is correct only while kEntries follows the order
// of MirelCommandID. The id must be one of the declared enumerators.
const MirelCommandDefinition& definition(MirelCommandID id) {
    return tables().definitions[static_cast<std::size_t>(id)];
}

std::span<const MirelCommandDefinition* const> shortcutSettingsDefinitions() {
    return tables().listed;
}

std::span<const InstallationKeyboardShortcut> reservedShortcuts() {
    return tables().reserved;
}

// Does not validate the map, so it can also be asked about overrides that validate would reject.
// An override replaces a default but cannot clear it, because the map holds shortcuts and has no
// entry meaning "none".
std::optional<InstallationKeyboardShortcut> effectiveShortcut(
    MirelCommandID id, const InstallationKeyboardShortcuts& overrides) {
    const auto found = overrides.find(std::string(toString(id)));
    if (found != overrides.end()) {
        return found->second;
    }
    return definition(id).defaultShortcut;
}

// An empty map passes the first loop untouched and is then checked as the plain defaults. The
// first loop must finish before the second, so that conflicts are searched only among well-formed
// shortcuts.
void validate(const InstallationKeyboardShortcuts& overrides) {
    for (const auto& [identifier, shortcut] : overrides) {
        const auto id = mirelCommandIDFromString(identifier);
        // The order matters: an unknown identifier leaves `id` empty, and it is dereferenced only
        // after that test. "edit.undo" is known but fixed, so it is refused even when the override
        // equals its default.
        if (!id || !definition(*id).isCustomizable) {
            fail(PreferencesFailureCode::invalidArgument, kInvalidCommand);
        }
        validateShortcut(shortcut);
    }
    // Every command takes part with its effective shortcut, so an override cannot take the
    // shortcut of a fixed command such as undo; swapping two shortcuts in one map passes.
    std::map<InstallationKeyboardShortcut, const MirelCommandDefinition*> users;
    for (const MirelCommandDefinition& current : definitions()) {
        const auto shortcut = effectiveShortcut(current.id, overrides);
        // Commands without a shortcut cannot collide, so any number of them may coexist.
        if (!shortcut) {
            continue;
        }
        // Emplace keeps the earlier command when the shortcut is taken. If "project.open" is
        // overridden with command + k, openProject registers it first; searchProjects then arrives
        // with its default command + k, is not inserted, and becomes "first" in the message with
        // openProject as "second".
        const auto [existing, inserted] = users.emplace(*shortcut, &current);
        if (!inserted) {
            // The failure carries the fixed Chinese sentence with the stored titles.
            const QString message = widgets::formatText(
                tableText(widgets::InterfaceLanguage::simplifiedChinese,
                          "failure.preferences.shortcutConflict"),
                {{"first", current.title}, {"second", existing->second->title}});
            fail(PreferencesFailureCode::shortcutConflict, message.toStdString());
        }
    }
}

}  // namespace MirelCommandCatalog

}  // namespace mirel::dashboard
