#include "Mirel/Scene/Labels/SceneDirectionalLabelStyle.h"

#include <array>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kFontPostScriptName = "fontPostScriptName";
constexpr std::string_view kFontSizePoints = "fontSizePoints";
constexpr std::string_view kColor = "color";
constexpr std::string_view kTypography = "typography";
constexpr std::string_view kExtensionFields = "extensionFields";
constexpr std::array<std::string_view, 4> kKeys = {kFontPostScriptName, kFontSizePoints, kColor,
                                                   kTypography};

}  // namespace

std::span<const std::string_view> SceneDirectionalLabelStyle::knownStorageKeys() {
    return kKeys;
}

std::optional<SceneDirectionalLabelStyle> SceneDirectionalLabelStyle::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const std::string* fontName = DirectionalLabelJSON::string(*object, kFontPostScriptName);
    const auto fontSize = DirectionalLabelJSON::number(*object, kFontSizePoints);
    auto color = SceneDirectionalLabelColor::fromStorageValue(object->find(kColor));
    const JSONValue* storedTypography = object->find(kTypography);
    auto typography = storedTypography == nullptr
                          ? std::nullopt
                          : SceneDirectionalLabelTypography::fromStorageValue(*storedTypography);
    if (fontName == nullptr || !fontSize || !color || !typography) {
        return std::nullopt;
    }
    SceneDirectionalLabelStyle style;
    style.fontPostScriptName = *fontName;
    style.fontSizePoints = *fontSize;
    style.color = std::move(*color);
    style.typography = std::move(*typography);
    style.extensionFields = DirectionalLabelJSON::unknownMembers(*object, kKeys);
    return style;
}

JSONValue SceneDirectionalLabelStyle::storageValue(const JSONValue* preserving) const {
    JSONObject object = DirectionalLabelJSON::layered(preserving, extensionFields);
    object.set(std::string(kFontPostScriptName), fontPostScriptName);
    object.set(std::string(kFontSizePoints), fontSizePoints);
    const auto storedColor = DirectionalLabelJSON::memberCopy(object, kColor);
    object.set(std::string(kColor), color.storageValue(storedColor ? &*storedColor : nullptr));
    const auto storedTypography = DirectionalLabelJSON::memberCopy(object, kTypography);
    object.set(std::string(kTypography),
               typography.storageValue(storedTypography ? &*storedTypography : nullptr));
    return object;
}

SceneDirectionalLabelStyle SceneDirectionalLabelStyle::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelStyle style;
    style.fontPostScriptName = reader.string(kFontPostScriptName);
    style.fontSizePoints = reader.number(kFontSizePoints);
    style.color =
        SceneDirectionalLabelColor::fromJSON(reader.value(kColor), reader.pathFor(kColor));
    style.typography = SceneDirectionalLabelTypography::fromJSON(reader.value(kTypography),
                                                                 reader.pathFor(kTypography));
    style.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return style;
}

JSONValue SceneDirectionalLabelStyle::toJSON() const {
    JSONObject object;
    object.set(std::string(kFontPostScriptName), fontPostScriptName);
    object.set(std::string(kFontSizePoints), fontSizePoints);
    object.set(std::string(kColor), color.toJSON());
    object.set(std::string(kTypography), typography.toJSON());
    object.set(std::string(kExtensionFields), extensionFields);
    return object;
}

}  // namespace mirel::scene
