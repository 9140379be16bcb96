/*
 * Converts keyboard shortcuts, one at a time or as a map of overrides, to JSON and back. Reading
 * checks structure and types only, so callers run the catalog's validation on the outcome.
 */
#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

constexpr std::string_view kKeyKey = "key";
constexpr std::string_view kModifiersKey = "modifiers";

}  // namespace

// The comparison is exact and case-sensitive: "leftArrow" is a named key, "leftarrow" is not.
bool InstallationKeyboardShortcut::isNamedKey(std::string_view key) {
    return key == kSpace || key == kLeftArrow || key == kRightArrow || key == kDelete;
}

InstallationKeyboardShortcut InstallationKeyboardShortcut::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    return {reader.string(kKeyKey), {reader.int64(kModifiersKey)}};
}

scene::JSONValue InstallationKeyboardShortcut::toJSON() const {
    return scene::JSONObject{{std::string(kKeyKey), key},
                             {std::string(kModifiersKey), scene::jsonInteger(modifiers.rawValue)}};
}

InstallationKeyboardShortcuts installationKeyboardShortcutsFromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONObject& object = scene::decodeJSONObject(value, path);
    InstallationKeyboardShortcuts shortcuts;
    // Each member is decoded under a path ending in its command identifier, so a failure points at
    // the command concerned. An empty object gives an empty map, which leaves every command on its
    // default.
    for (const auto& [identifier, shortcut] : object) {
        scene::JSONCodingPath memberPath = path;
        memberPath.push_back(identifier);
        shortcuts.emplace(identifier, InstallationKeyboardShortcut::fromJSON(shortcut, memberPath));
    }
    return shortcuts;
}

scene::JSONValue installationKeyboardShortcutsToJSON(
    const InstallationKeyboardShortcuts& shortcuts) {
    scene::JSONObject object;
    // The map iterates in identifier order, so equal maps set their members in the same order.
    for (const auto& [identifier, shortcut] : shortcuts) {
        object.set(identifier, shortcut.toJSON());
    }
    return object;
}

}  // namespace mirel::dashboard
