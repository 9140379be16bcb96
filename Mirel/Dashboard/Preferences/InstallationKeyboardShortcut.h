#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// The modifier keys of a shortcut as bit flags in one signed integer, stored in JSON as that
// integer. Any integer decodes; the catalog's validation refuses values above 15.
struct InstallationShortcutModifiers {
    std::int64_t rawValue = 0;

    static constexpr std::int64_t kCommand = 1;
    static constexpr std::int64_t kOption = 2;
    static constexpr std::int64_t kShift = 4;
    static constexpr std::int64_t kControl = 8;

    static constexpr InstallationShortcutModifiers none() { return {0}; }
    static constexpr InstallationShortcutModifiers command() { return {kCommand}; }
    static constexpr InstallationShortcutModifiers option() { return {kOption}; }
    static constexpr InstallationShortcutModifiers shift() { return {kShift}; }
    static constexpr InstallationShortcutModifiers control() { return {kControl}; }

    constexpr bool contains(InstallationShortcutModifiers other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr bool isEmpty() const { return rawValue == 0; }
    friend constexpr InstallationShortcutModifiers operator|(InstallationShortcutModifiers lhs,
                                                             InstallationShortcutModifiers rhs) {
        return {lhs.rawValue | rhs.rawValue};
    }
    friend constexpr auto operator<=>(const InstallationShortcutModifiers&,
                                      const InstallationShortcutModifiers&) = default;
};

// One keyboard shortcut: a key and its modifiers. The key is a single printable ASCII character
// other than the space (letters in lower case) or one of the named keys below. The menus and the
// shortcut editor derive the display text and the key sequence from these two fields.
struct InstallationKeyboardShortcut {
    static constexpr std::string_view kSpace = "space";
    static constexpr std::string_view kLeftArrow = "leftArrow";
    static constexpr std::string_view kRightArrow = "rightArrow";
    static constexpr std::string_view kDelete = "delete";

    std::string key;
    InstallationShortcutModifiers modifiers;

    // Whether `key` is one of the four named keys.
    static bool isNamedKey(std::string_view key);

    friend auto operator<=>(const InstallationKeyboardShortcut&,
                            const InstallationKeyboardShortcut&) = default;

    // {"key": text, "modifiers": integer}, both required. Reading checks the types only.
    // Throws scene::JSONDecodingFailure.
    static InstallationKeyboardShortcut fromJSON(const scene::JSONValue& value,
                                                 const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// Shortcut overrides keyed by the stored command identifier ("scene.device.duplicate"); a command
// absent from the map uses its catalog default.
using InstallationKeyboardShortcuts = std::map<std::string, InstallationKeyboardShortcut>;

// The override map as a JSON object keyed by command identifier. Throws
// scene::JSONDecodingFailure.
InstallationKeyboardShortcuts installationKeyboardShortcutsFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path = {});
scene::JSONValue installationKeyboardShortcutsToJSON(
    const InstallationKeyboardShortcuts& shortcuts);

}  // namespace mirel::dashboard
