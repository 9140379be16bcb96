/*
 * Holds the operations on a label set in memory: the shared default, lookups and edits by slot,
 * and the in-transit JSON form. The slot lookups and setters share one search, so a text set for a
 * slot is the one read back. Nothing here checks values, so a set that was edited or read from
 * JSON has to pass the validator before it is stored.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

#include <algorithm>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {

// A template so that const members get a read-only iterator and the setters one they can write
// through. Callers must compare the result with end() before using it.
template <typename Entries>
auto firstEntry(Entries& entries, SceneDirectionalLabelSlot slot) {
    return std::find_if(
        entries.begin(), entries.end(),
        [slot](const SceneDirectionalLabelEntry& entry) { return entry.slot == slot; });
}

// Copies the four channels one by one; assigning the whole colour would also wipe its extension
// fields.
void resetChannels(SceneDirectionalLabelColor& color) {
    const SceneDirectionalLabelColor& reset =
        SceneDirectionalLabelSettings::workspaceDefault().color;
    color.red = reset.red;
    color.green = reset.green;
    color.blue = reset.blue;
    color.alpha = reset.alpha;
}

// Runs while the static in workspaceDefault is being initialised, so it must not call
// workspaceDefault or resetChannels, which would re-enter that initialisation.
SceneDirectionalLabelSettings makeWorkspaceDefaultLabels() {
    SceneDirectionalLabelSettings settings;
    settings.id = std::string(SceneDirectionalLabelSettings::kSetID);
    settings.slots = SceneDirectionalLabelSettings::emptySlots();
    settings.anchorMode = SceneDirectionalLabelAnchorMode::follow;
    settings.fontPostScriptName = "DejaVuSans-Bold";
    settings.fontSizePoints = 50;
    settings.color = SceneDirectionalLabelColor{0.5, 0.5, 0.5, 1, {}};
    settings.typography = SceneDirectionalLabelTypography::workspaceDefault();
    settings.levitation = 0;
    return settings;
}

}  // namespace

// Built on the first call and shared from then on; the language makes that first initialisation
// thread-safe. Callers that want to change it must take a copy.
const SceneDirectionalLabelSettings& SceneDirectionalLabelSettings::workspaceDefault() {
    static const SceneDirectionalLabelSettings settings = makeWorkspaceDefaultLabels();
    return settings;
}

std::vector<SceneDirectionalLabelEntry> SceneDirectionalLabelSettings::emptySlots() {
    std::vector<SceneDirectionalLabelEntry> entries;
    for (const SceneDirectionalLabelSlot slot : allSceneDirectionalLabelSlots()) {
        entries.push_back(SceneDirectionalLabelEntry{slot, {}, std::nullopt, {}});
    }
    return entries;
}

// The choice is all or nothing: a slot's own style replaces the set-level one entirely, with no
// merging of single fields. The result is a copy, so changing it has no effect until it is passed
// to setStyle.
SceneDirectionalLabelStyle SceneDirectionalLabelSettings::style(
    SceneDirectionalLabelSlot slot) const {
    const auto entry = firstEntry(slots, slot);
    if (entry != slots.end() && entry->style) {
        return *entry->style;
    }
    return SceneDirectionalLabelStyle{fontPostScriptName, fontSizePoints, color, typography, {}};
}

std::string SceneDirectionalLabelSettings::text(SceneDirectionalLabelSlot slot) const {
    const auto entry = firstEntry(slots, slot);
    return entry == slots.end() ? std::string() : entry->text;
}

// An appended entry has no style, so it follows the set-level style. It goes at the end of the
// list, whatever the slot's place in slot order.
void SceneDirectionalLabelSettings::setText(std::string text, SceneDirectionalLabelSlot slot) {
    const auto entry = firstEntry(slots, slot);
    if (entry != slots.end()) {
        entry->text = std::move(text);
    } else {
        slots.push_back(SceneDirectionalLabelEntry{slot, std::move(text), std::nullopt, {}});
    }
}

// Appending for a missing slot stores the style with an empty text, so no label shows until
// setText is called.
void SceneDirectionalLabelSettings::setStyle(SceneDirectionalLabelStyle style,
                                             SceneDirectionalLabelSlot slot) {
    const auto entry = firstEntry(slots, slot);
    if (entry != slots.end()) {
        entry->style = std::move(style);
    } else {
        slots.push_back(SceneDirectionalLabelEntry{slot, {}, std::move(style), {}});
    }
}

void SceneDirectionalLabelSettings::clearTexts() {
    for (SceneDirectionalLabelEntry& entry : slots) {
        entry.text.clear();
    }
}

void SceneDirectionalLabelSettings::resetColors() {
    resetChannels(color);
    // Entries without their own style are skipped, as they take the set colour reset above; giving
    // them one would cut them off from later set-level changes.
    for (SceneDirectionalLabelEntry& entry : slots) {
        if (entry.style) {
            resetChannels(entry.style->color);
        }
    }
}

// Entries are kept in the order given, repeated slots included. The first unreadable member
// throws, and no partial set is returned.
SceneDirectionalLabelSettings SceneDirectionalLabelSettings::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelSettings settings;
    settings.id = reader.string(kIDKey);
    const JSONArray& slots = reader.array(kSlotsKey);
    const JSONCodingPath slotsPath = reader.pathFor(kSlotsKey);
    for (std::size_t index = 0; index < slots.size(); ++index) {
        // Each element gets its own path, built afresh from the array's path: the third entry ends
        // in "2". Appending to a shared path would pile up the indices.
        JSONCodingPath elementPath = slotsPath;
        elementPath.push_back(std::to_string(index));
        settings.slots.push_back(SceneDirectionalLabelEntry::fromJSON(slots[index], elementPath));
    }
    const std::string anchorMode = reader.string(kAnchorModeKey);
    const auto parsedMode = sceneDirectionalLabelAnchorModeFromString(anchorMode);
    if (!parsedMode) {
        throw DirectionalLabelJSON::unknownCase(reader, kAnchorModeKey, anchorMode);
    }
    settings.anchorMode = *parsedMode;
    settings.fontPostScriptName = reader.string(kFontPostScriptNameKey);
    settings.fontSizePoints = reader.number(kFontSizePointsKey);
    settings.color =
        SceneDirectionalLabelColor::fromJSON(reader.value(kColorKey), reader.pathFor(kColorKey));
    if (const JSONValue* typography = reader.optionalValue(kTypographyKey)) {
        settings.typography =
            SceneDirectionalLabelTypography::fromJSON(*typography, reader.pathFor(kTypographyKey));
    } else {
        settings.typography = SceneDirectionalLabelTypography::workspaceDefault();
    }
    settings.levitation = reader.number(kLevitationKey);
    // The false makes the member optional here, whereas a single entry passes true and requires
    // it.
    settings.extensionFields = DirectionalLabelJSON::extensionFields(reader, false);
    return settings;
}

// Typography is written every time, so a set read without one comes back out with the default
// spelled out.
JSONValue SceneDirectionalLabelSettings::toJSON() const {
    JSONArray entries;
    entries.reserve(slots.size());
    for (const SceneDirectionalLabelEntry& entry : slots) {
        entries.push_back(entry.toJSON());
    }
    JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kSlotsKey), std::move(entries));
    object.set(std::string(kAnchorModeKey), toString(anchorMode));
    object.set(std::string(kFontPostScriptNameKey), fontPostScriptName);
    object.set(std::string(kFontSizePointsKey), fontSizePoints);
    object.set(std::string(kColorKey), color.toJSON());
    object.set(std::string(kTypographyKey), typography.toJSON());
    object.set(std::string(kLevitationKey), levitation);
    object.set(std::string(kExtensionFieldsKey), extensionFields);
    return object;
}

}  // namespace mirel::scene
