#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"

#include <string>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {
constexpr const char* kClayEnabled = "clayEnabled";
constexpr const char* kColorOverrideEnabled = "colorOverrideEnabled";
constexpr const char* kClayColor = "clayColor";
constexpr const char* kShadowStyle = "shadowStyle";
constexpr const char* kShadowWeight = "shadowWeight";
constexpr const char* kGlassReflectionsEnabled = "glassReflectionsEnabled";
constexpr const char* kExtensionFields = "extensionFields";
}  // namespace

std::size_t SceneDeviceAppearanceSettings::hash() const {
    std::size_t seed = clayEnabled ? 1 : 0;
    combineHash(seed, colorOverrideEnabled ? 1 : 0);
    combineHash(seed, hashDouble(clayColor.red));
    combineHash(seed, hashDouble(clayColor.green));
    combineHash(seed, hashDouble(clayColor.blue));
    combineHash(seed, hashDouble(clayColor.alpha));
    combineHash(seed, static_cast<std::size_t>(shadowStyle));
    combineHash(seed, hashDouble(shadowWeight));
    combineHash(seed, glassReflectionsEnabled ? 1 : 0);
    combineHash(seed, hashJSONObject(extensionFields));
    return seed;
}

SceneDeviceAppearanceSettings SceneDeviceAppearanceSettings::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneDeviceAppearanceSettings settings;
    settings.clayEnabled = reader.boolean(kClayEnabled);
    settings.colorOverrideEnabled = reader.boolean(kColorOverrideEnabled);
    settings.clayColor =
        SceneBackgroundColor::fromJSON(reader.value(kClayColor), reader.pathFor(kClayColor));
    std::string style = reader.string(kShadowStyle);
    std::optional<SceneDeviceShadowStyle> shadowStyle = sceneDeviceShadowStyleFromString(style);
    if (!shadowStyle) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kShadowStyle),
                                  "Unknown device shadow style \"" + style + "\".");
    }
    settings.shadowStyle = *shadowStyle;
    settings.shadowWeight = reader.number(kShadowWeight);
    settings.glassReflectionsEnabled = reader.boolean(kGlassReflectionsEnabled);
    settings.extensionFields = reader.object(kExtensionFields).members();
    return settings;
}

JSONValue SceneDeviceAppearanceSettings::toJSON() const {
    return JSONObject{
        {kClayEnabled, clayEnabled},        {kColorOverrideEnabled, colorOverrideEnabled},
        {kClayColor, clayColor.toJSON()},   {kShadowStyle, std::string(toString(shadowStyle))},
        {kShadowWeight, shadowWeight},      {kGlassReflectionsEnabled, glassReflectionsEnabled},
        {kExtensionFields, extensionFields}};
}

}  // namespace mirel::scene
