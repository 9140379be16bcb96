/*
 * Converts one slot's label to and from its in-transit JSON object. Reading and writing mirror
 * each other, so a label without a style of its own leaves the member out and comes back without
 * one.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelEntry.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

SceneDirectionalLabelEntry SceneDirectionalLabelEntry::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelEntry entry;
    const std::string slot = reader.string(kSlotKey);
    // A name that matches no slot throws; falling back to the field's default would silently move
    // the text to the top slot.
    const auto parsedSlot = sceneDirectionalLabelSlotFromString(slot);
    if (!parsedSlot) {
        throw DirectionalLabelJSON::unknownCase(reader, kSlotKey, slot);
    }
    entry.slot = *parsedSlot;
    entry.text = reader.string(kTextKey);
    if (const JSONValue* style = reader.optionalValue(kStyleKey)) {
        entry.style = SceneDirectionalLabelStyle::fromJSON(*style, reader.pathFor(kStyleKey));
    }
    entry.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return entry;
}

JSONValue SceneDirectionalLabelEntry::toJSON() const {
    JSONObject object;
    object.set(std::string(kSlotKey), toString(slot));
    object.set(std::string(kTextKey), text);
    if (style) {
        object.set(std::string(kStyleKey), style->toJSON());
    }
    // Written even when empty, because fromJSON requires the member, and nested under its own key
    // so that an unknown name cannot collide with "slot", "text" or "style".
    object.set(std::string(kExtensionFieldsKey), extensionFields);
    return object;
}

}  // namespace mirel::scene
