#include "Mirel/Scene/Labels/SceneDirectionalLabelEntry.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kSlot = "slot";
constexpr std::string_view kText = "text";
constexpr std::string_view kStyle = "style";
constexpr std::string_view kExtensionFields = "extensionFields";
}  // namespace

SceneDirectionalLabelEntry SceneDirectionalLabelEntry::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelEntry entry;
    const std::string slot = reader.string(kSlot);
    const auto parsedSlot = sceneDirectionalLabelSlotFromString(slot);
    if (!parsedSlot) {
        throw DirectionalLabelJSON::unknownCase(reader, kSlot, slot);
    }
    entry.slot = *parsedSlot;
    entry.text = reader.string(kText);
    if (const JSONValue* style = reader.optionalValue(kStyle)) {
        entry.style = SceneDirectionalLabelStyle::fromJSON(*style, reader.pathFor(kStyle));
    }
    entry.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return entry;
}

JSONValue SceneDirectionalLabelEntry::toJSON() const {
    JSONObject object;
    object.set(std::string(kSlot), toString(slot));
    object.set(std::string(kText), text);
    if (style) {
        object.set(std::string(kStyle), style->toJSON());
    }
    object.set(std::string(kExtensionFields), extensionFields);
    return object;
}

}  // namespace mirel::scene
