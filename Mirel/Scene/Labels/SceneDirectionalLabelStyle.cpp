/*
 * Moves a label style between memory and two JSON forms. The storage pair puts unknown members
 * beside the four known ones and reports a bad object as nothing; the fromJSON and toJSON pair
 * keeps them together under a key of their own and passes a coding path down to nested values.
 * Both pairs hand the colour and the typography to those types' matching functions, so a stored
 * style decodes only when its nested parts do.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelStyle.h"

#include <array>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"

namespace mirel::scene {

namespace {

constexpr std::array<std::string_view, 4> kStyleKeys = {kFontPostScriptNameKey, kFontSizePointsKey,
                                                        kColorKey, kTypographyKey};

}  // namespace

std::span<const std::string_view> SceneDirectionalLabelStyle::knownStorageKeys() {
    return kStyleKeys;
}

std::optional<SceneDirectionalLabelStyle> SceneDirectionalLabelStyle::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const std::string* fontName = DirectionalLabelJSON::string(*object, kFontPostScriptNameKey);
    const auto fontSize = DirectionalLabelJSON::number(*object, kFontSizePointsKey);
    // The colour reader takes the pointer from find as it is, whereas the typography reader takes
    // a reference, so a missing typography has to be turned into nothing before the call.
    auto color = SceneDirectionalLabelColor::fromStorageValue(object->find(kColorKey));
    const JSONValue* storedTypography = object->find(kTypographyKey);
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
    // Members outside kStyleKeys are kept so that storageValue can write them back.
    style.extensionFields = DirectionalLabelJSON::unknownMembers(*object, kStyleKeys);
    return style;
}

JSONValue SceneDirectionalLabelStyle::storageValue(const JSONValue* preserving) const {
    // The known members are set after layering, so the current font name and size win over older
    // values in the preserved object.
    JSONObject object = DirectionalLabelJSON::layered(preserving, extensionFields);
    object.set(std::string(kFontPostScriptNameKey), fontPostScriptName);
    object.set(std::string(kFontSizePointsKey), fontSizePoints);
    // The copy is taken before set replaces the member; the colour then writes over its own
    // earlier object, or starts from none when nothing was stored.
    const auto storedColor = DirectionalLabelJSON::memberCopy(object, kColorKey);
    object.set(std::string(kColorKey), color.storageValue(storedColor ? &*storedColor : nullptr));
    const auto storedTypography = DirectionalLabelJSON::memberCopy(object, kTypographyKey);
    object.set(std::string(kTypographyKey),
               typography.storageValue(storedTypography ? &*storedTypography : nullptr));
    return object;
}

SceneDirectionalLabelStyle SceneDirectionalLabelStyle::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelStyle style;
    style.fontPostScriptName = reader.string(kFontPostScriptNameKey);
    style.fontSizePoints = reader.number(kFontSizePointsKey);
    style.color =
        SceneDirectionalLabelColor::fromJSON(reader.value(kColorKey), reader.pathFor(kColorKey));
    style.typography = SceneDirectionalLabelTypography::fromJSON(reader.value(kTypographyKey),
                                                                 reader.pathFor(kTypographyKey));
    style.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return style;
}

JSONValue SceneDirectionalLabelStyle::toJSON() const {
    JSONObject object;
    object.set(std::string(kFontPostScriptNameKey), fontPostScriptName);
    object.set(std::string(kFontSizePointsKey), fontSizePoints);
    object.set(std::string(kColorKey), color.toJSON());
    object.set(std::string(kTypographyKey), typography.toJSON());
    object.set(std::string(kExtensionFieldsKey), extensionFields);
    return object;
}

}  // namespace mirel::scene
