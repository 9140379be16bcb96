#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"
#include "Mirel/Dashboard/Preferences/MirelCommandID.h"

namespace mirel::dashboard {

// One command of the catalog.
struct MirelCommandDefinition {
    MirelCommandID id = MirelCommandID::newProject;
    MirelCommandCategory category = MirelCommandCategory::project;
    // The stored title, in Simplified Chinese; `title(definition, isEnglish)` gives either
    // language.
    std::string title;
    // The symbol name the icon table maps to an icon ("gearshape", "plus.square.on.square").
    std::string systemImage;
    std::optional<InstallationKeyboardShortcut> defaultShortcut;
    // A command that is not customizable may not appear in the override map.
    bool isCustomizable = false;
    // Listed in the shortcut editor.
    bool showsInShortcutSettings = false;

    friend bool operator==(const MirelCommandDefinition&, const MirelCommandDefinition&) = default;
};

// The English title when `isEnglish`, else the stored (Simplified Chinese) title.
std::string_view title(const MirelCommandDefinition& definition, bool isEnglish);

// The fixed list of the application's 33 commands with their default shortcuts, and the
// validation of a user's shortcut overrides. Constants built once; usable from any thread.
namespace MirelCommandCatalog {

// Every definition in catalog order (the order of MirelCommandID).
std::span<const MirelCommandDefinition> definitions();
// The definitions keyed by identifier.
const std::map<MirelCommandID, MirelCommandDefinition>& byID();
const MirelCommandDefinition& definition(MirelCommandID id);
// The definitions the shortcut editor lists, in catalog order (all but "project.remove").
std::span<const MirelCommandDefinition* const> shortcutSettingsDefinitions();
// Shortcuts never accepted as an override: command + q, w, m, h and command + option + h.
std::span<const InstallationKeyboardShortcut> reservedShortcuts();

// The override stored under the command's identifier, else its default, else none.
std::optional<InstallationKeyboardShortcut> effectiveShortcut(
    MirelCommandID id, const InstallationKeyboardShortcuts& overrides);

// Checks a complete override map: every key names a customizable command, every shortcut has
// supported modifiers and key, a character key has a modifier, no shortcut is reserved, and no
// two commands end up with the same effective shortcut (defaults of every command included).
// Throws InstallationPreferencesFailure; the first offending entry decides.
void validate(const InstallationKeyboardShortcuts& overrides);

}  // namespace MirelCommandCatalog

}  // namespace mirel::dashboard
