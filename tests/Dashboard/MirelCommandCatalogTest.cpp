/*
 * Checks the fixed table of commands and the rules for user shortcuts laid over it. Overrides are
 * a map from a command's stored text to a shortcut; effectiveShortcut resolves one command from
 * that map or from its default, and validate judges the map as a whole. Validation looks at the
 * command, the key, the modifiers, the reserved combinations and clashes with the shortcuts other
 * commands end up with. It reports by throwing InstallationPreferencesFailure, which a helper
 * turns into an optional so that tests can compare it. The table is only read, so the tests do not
 * affect each other.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"

namespace mirel::dashboard {
namespace {

using PreferencesCode = InstallationPreferencesFailure::Code;
using Modifiers = InstallationShortcutModifiers;

InstallationKeyboardShortcut shortcut(std::string key, Modifiers modifiers) {
    return {std::move(key), modifiers};
}

// The failure `validate` throws for the map, or none.
std::optional<InstallationPreferencesFailure> validationFailure(
    const InstallationKeyboardShortcuts& overrides) {
    try {
        // Only the expected failure type is turned into a value; another exception leaves the
        // helper and fails the test.
        MirelCommandCatalog::validate(overrides);
        return std::nullopt;
    } catch (const InstallationPreferencesFailure& failure) {
        return failure;
    }
}

TEST(MirelCommandCatalog, ListsEveryCommandOnceInOrderWithBothTitlesAndASymbol) {
    const auto definitions = MirelCommandCatalog::definitions();
    ASSERT_EQ(definitions.size(), 33u);
    // regex_match needs the whole name to fit: lower-case or digit parts joined by single dots, as
    // in "plus.square.on.square". An empty name or a trailing dot fails.
    const std::regex symbolName("[a-z0-9]+(\\.[a-z0-9]+)*");
    std::set<std::string> englishTitles;
    for (std::size_t index = 0; index < definitions.size(); ++index) {
        const MirelCommandDefinition& definition = definitions[index];
        // Pairs the two lists by position, so a command added to one must be added to the other at
        // the same place, and the count of 33 changes with it.
        const MirelCommandID id = allMirelCommandIDs()[index];
        EXPECT_EQ(definition.id, id);
        EXPECT_EQ(mirelCommandIDFromString(toString(id)), id);
        // Compares addresses, not contents: the lookup must return a reference to the entry in the
        // table itself and not to a copy.
        EXPECT_EQ(&MirelCommandCatalog::definition(id), &definition);
        EXPECT_EQ(MirelCommandCatalog::byID().at(id), definition);
        EXPECT_FALSE(title(definition, true).empty()) << toString(id);
        // The flag selects the English title when true; when false the result is the definition's
        // own Chinese title.
        EXPECT_EQ(title(definition, false), definition.title);
        EXPECT_NE(title(definition, true), title(definition, false)) << toString(id);
        EXPECT_TRUE(std::regex_match(definition.systemImage, symbolName)) << toString(id);
        englishTitles.insert(std::string(title(definition, true)));
    }
    // A set drops duplicates, so equal sizes prove that no two commands share an English title.
    // The size of byID does the same for the identifiers.
    EXPECT_EQ(englishTitles.size(), definitions.size());
    EXPECT_EQ(MirelCommandCatalog::byID().size(), 33u);

    const auto& duplicate = MirelCommandCatalog::definition(MirelCommandID::duplicateDevice);
    EXPECT_EQ(toString(duplicate.id), "scene.device.duplicate");
    EXPECT_EQ(duplicate.category, MirelCommandCategory::scene);
    EXPECT_EQ(title(duplicate, true), "Duplicate Selected Device");
    EXPECT_EQ(duplicate.title, "复制所选设备");
    EXPECT_EQ(duplicate.systemImage, "plus.square.on.square");
    EXPECT_EQ(duplicate.defaultShortcut, shortcut("d", Modifiers::command()));
    // The enumerator ends in an underscore because export is a C++ keyword. The stored text has no
    // such suffix.
    EXPECT_EQ(toString(MirelCommandID::export_), "export.present");
    EXPECT_EQ(toString(MirelCommandID::showKeyboardShortcuts), "help.keyboard_shortcuts");
    EXPECT_EQ(mirelCommandIDFromString("edit.selectAll"), std::nullopt);
}

TEST(MirelCommandCatalog, CategoriesHaveStoredTextsAndBothTitles) {
    EXPECT_EQ(toString(MirelCommandCategory::export_), "export");
    EXPECT_EQ(title(MirelCommandCategory::project, true), "Files & Editing");
    EXPECT_EQ(title(MirelCommandCategory::scene, false), "场景与动画");
    for (const MirelCommandCategory category : allMirelCommandCategories()) {
        EXPECT_EQ(mirelCommandCategoryFromString(toString(category)), category);
    }
}

TEST(MirelCommandCatalog, ShortcutEditorListsEveryCommandButProjectRemoval) {
    const auto listed = MirelCommandCatalog::shortcutSettingsDefinitions();
    // The 33 commands less removeProject leave 32. The entries are pointers to definitions, and
    // the first and last checks below pin both ends of the list.
    ASSERT_EQ(listed.size(), 32u);
    for (const MirelCommandDefinition* definition : listed) {
        EXPECT_NE(definition->id, MirelCommandID::removeProject);
    }
    EXPECT_EQ(listed.front()->id, MirelCommandID::newProject);
    EXPECT_EQ(listed.back()->id, MirelCommandID::showKeyboardShortcuts);
}

TEST(MirelCommandCatalog, EffectiveShortcutPrefersTheOverrideThenTheDefault) {
    // This command has no default shortcut, so without an override the result is empty. That is a
    // normal state and not an error.
    EXPECT_EQ(MirelCommandCatalog::effectiveShortcut(MirelCommandID::toggleTimeline, {}),
              std::nullopt);
    const auto override = shortcut("t", Modifiers::command() | Modifiers::shift());
    const InstallationKeyboardShortcuts overrides{{"view.timeline.toggle", override}};
    EXPECT_EQ(MirelCommandCatalog::effectiveShortcut(MirelCommandID::toggleTimeline, overrides),
              override);
    // The map holds an override for the timeline only, so redo falls back to its default of
    // command+shift+Z.
    EXPECT_EQ(MirelCommandCatalog::effectiveShortcut(MirelCommandID::redo, overrides),
              shortcut("z", Modifiers::command() | Modifiers::shift()));
    EXPECT_EQ(MirelCommandCatalog::effectiveShortcut(MirelCommandID::togglePlayback, {}),
              shortcut("space", Modifiers::none()));
}

TEST(MirelCommandCatalog, DefaultsPassValidationAndAvoidTheDesktopLogOutCombination) {
    // An empty map leaves just the defaults, so this also shows that no two defaults clash and
    // that none breaks the rules for keys and modifiers.
    EXPECT_EQ(validationFailure({}), std::nullopt);
    // Ctrl+Alt+Delete is taken by the desktop and never reaches the application.
    const auto logOut = shortcut("delete", Modifiers::command() | Modifiers::option());
    // Commands without a default compare as unequal to logOut, so the loop needs no check for an
    // empty optional.
    for (const MirelCommandDefinition& definition : MirelCommandCatalog::definitions()) {
        EXPECT_NE(definition.defaultShortcut, logOut) << toString(definition.id);
    }
    EXPECT_EQ(MirelCommandCatalog::definition(MirelCommandID::resetDeviceLayout).defaultShortcut,
              shortcut("delete", Modifiers::command() | Modifiers::shift()));
}

TEST(MirelCommandCatalog, ValidationRefusesBadOverrides) {
    // Each case holds a single override, so a conflict in this table is with another command's
    // default and not with a second override.
    struct Case {
        const char* name;
        InstallationKeyboardShortcuts overrides;
        PreferencesCode code;
        std::string message;
    };
    // The same text serves for a command that does not exist and for one that exists but may not
    // be changed, such as undo, settings or new project.
    const std::string invalidCommand = "快捷键对应的命令无效。";
    const std::string unsupportedKey = "该按键暂不支持作为快捷键。";
    const std::string reserved = "该快捷键由系统或 Mirel 的基础命令保留。";
    const auto command = Modifiers::command();
    // The key cases show that a printable key must be one ASCII character, in lower case if it is
    // a letter, and not a literal space. Values such as 16 or -1 decode from JSON without
    // complaint, so this validation is what stops them. In the conflict messages the overridden
    // command comes first in one case and second in the other, so the order does not tell which
    // one the user changed.
    const Case cases[] = {
        {"fixed undo",
         {{"edit.undo", shortcut("u", command)}},
         PreferencesCode::invalidArgument,
         invalidCommand},
        {"fixed settings",
         {{"app.settings", shortcut("u", command)}},
         PreferencesCode::invalidArgument,
         invalidCommand},
        {"fixed new project",
         {{"project.new", shortcut("u", command)}},
         PreferencesCode::invalidArgument,
         invalidCommand},
        {"unknown command",
         {{"scene.device.explode", shortcut("u", command)}},
         PreferencesCode::invalidArgument,
         invalidCommand},
        {"upper-case letter",
         {{"project.open", shortcut("O", command)}},
         PreferencesCode::invalidArgument,
         unsupportedKey},
        {"two characters",
         {{"project.open", shortcut("ab", command)}},
         PreferencesCode::invalidArgument,
         unsupportedKey},
        {"space character",
         {{"project.open", shortcut(" ", command)}},
         PreferencesCode::invalidArgument,
         unsupportedKey},
        {"non-ASCII",
         {{"project.open", shortcut("é", command)}},
         PreferencesCode::invalidArgument,
         unsupportedKey},
        {"empty key",
         {{"project.open", shortcut("", command)}},
         PreferencesCode::invalidArgument,
         unsupportedKey},
        {"letter without modifier",
         {{"project.open", shortcut("o", Modifiers::none())}},
         PreferencesCode::invalidArgument,
         "字母、数字和符号快捷键至少需要一个修饰键。"},
        {"modifiers 16",
         {{"project.open", shortcut("o", {16})}},
         PreferencesCode::invalidArgument,
         "快捷键包含不受支持的修饰键。"},
        {"negative modifiers",
         {{"project.open", shortcut("o", {-1})}},
         PreferencesCode::invalidArgument,
         "快捷键包含不受支持的修饰键。"},
        {"command q",
         {{"project.open", shortcut("q", command)}},
         PreferencesCode::reservedShortcut,
         reserved},
        {"command option h",
         {{"project.open", shortcut("h", command | Modifiers::option())}},
         PreferencesCode::reservedShortcut,
         reserved},
        {"duplicate takes undo",
         {{"scene.device.duplicate", shortcut("z", command)}},
         PreferencesCode::shortcutConflict,
         "\u201C复制所选设备\u201D与\u201C撤销\u201D使用了同一个快捷键。"},
        {"playback takes camera",
         {{"animation.playback.toggle", shortcut("1", command)}},
         PreferencesCode::shortcutConflict,
         "\u201C相机\u201D与\u201C播放 / 暂停\u201D使用了同一个快捷键。"},
    };
    for (const Case& testCase : cases) {
        // Adds the case name to each failure in this pass. The ASSERT below ends the whole test
        // when no failure was thrown, because the lines after it read through the optional.
        SCOPED_TRACE(testCase.name);
        const auto failure = validationFailure(testCase.overrides);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, testCase.code);
        EXPECT_EQ(failure->message, testCase.message);
        EXPECT_FALSE(failure->retryable);
        EXPECT_TRUE(failure->installationUnchanged);
        EXPECT_EQ(failure->currentRevision, std::nullopt);
        EXPECT_EQ(failure->suggestedAction, std::nullopt);
    }
}

TEST(MirelCommandCatalog, ValidationAcceptsNamedKeysAloneSwapsAndUnreservedNeighbours) {
    const auto command = Modifiers::command();
    // Clashes are judged on the final shortcuts after all overrides apply. In the last case the
    // camera gives up its default command+1 for command+3, so the device may take command+1; a
    // check against the camera's default would refuse this. Named keys such as delete, space and
    // leftArrow need no modifier, and a different modifier makes a separate shortcut.
    // Command+shift+H passes although command+option+H is reserved, since a reservation covers the
    // exact combination.
    const InstallationKeyboardShortcuts cases[] = {
        {{"view.timeline.toggle", shortcut("space", Modifiers::shift())},
         {"animation.playback.toggle", shortcut("p", command | Modifiers::control())}},
        {{"scene.device.remove", shortcut("delete", Modifiers::shift())},
         {"view.preview.toggle", shortcut("delete", Modifiers::none())}},
        {{"animation.timeline.previous_frame", shortcut("leftArrow", Modifiers::shift())},
         {"view.preview.toggle", shortcut("leftArrow", Modifiers::none())}},
        {{"project.open", shortcut("h", command | Modifiers::shift())}},
        {{"project.search", shortcut("/", command | Modifiers::option())}},
        {{"view.inspector.camera", shortcut("3", command)},
         {"view.inspector.device", shortcut("1", command)}},
    };
    for (const auto& overrides : cases) {
        // Prints the first command of a failing map. Every map in the list has at least one entry,
        // so begin() can be dereferenced.
        EXPECT_EQ(validationFailure(overrides), std::nullopt) << overrides.begin()->first;
    }
}

TEST(MirelCommandCatalog, ReservedShortcutsAreTheFiveSystemOnes) {
    const auto reserved = MirelCommandCatalog::reservedShortcuts();
    ASSERT_EQ(reserved.size(), 5u);
    // Searches for the entry instead of using an index, so the order of the reserved list is left
    // open.
    EXPECT_NE(std::find(reserved.begin(), reserved.end(),
                        shortcut("h", Modifiers::command() | Modifiers::option())),
              reserved.end());
}

}  // namespace
}  // namespace mirel::dashboard
