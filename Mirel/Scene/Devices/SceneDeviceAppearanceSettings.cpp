/*
 * Hashes the appearance settings and converts them to and from their coded form. Decoding checks
 * presence, types and the shadow style's name but no ranges, so the result may still fail the
 * validator. Unknown members are nested under a key of their own here, whereas the document
 * section keeps them beside the known ones, so the two forms are not interchangeable.
 */
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"

#include <string>

#include "Mirel/Scene/Devices/SceneDeviceHashing.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

// Equal settings must hash alike, so the doubles go through hashDouble instead of having their raw
// bits combined. A field added to the struct but not here would leave the hash valid, only weaker.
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
    settings.clayEnabled = reader.boolean(kClayEnabledKey);
    // Required in this form, while the document section may omit it.
    settings.colorOverrideEnabled = reader.boolean(kColorOverrideEnabledKey);
    settings.clayColor =
        SceneBackgroundColor::fromJSON(reader.value(kClayColorKey), reader.pathFor(kClayColorKey));
    std::string style = reader.string(kShadowStyleKey);
    std::optional<SceneDeviceShadowStyle> shadowStyle = sceneDeviceShadowStyleFromString(style);
    // The failure carries the member's path and quotes the rejected text, which is why the name is
    // kept in a local.
    if (!shadowStyle) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kShadowStyleKey),
                                  "Unknown device shadow style \"" + style + "\".");
    }
    settings.shadowStyle = *shadowStyle;
    settings.shadowWeight = reader.number(kShadowWeightKey);
    settings.glassReflectionsEnabled = reader.boolean(kGlassReflectionsEnabledKey);
    // Taken as they come: a key such as "clayEnabled" inside this object decodes here and is
    // refused later by the validator.
    settings.extensionFields = reader.object(kExtensionFieldsKey).members();
    return settings;
}

JSONValue SceneDeviceAppearanceSettings::toJSON() const {
    return JSONObject{{std::string(kClayEnabledKey), clayEnabled},
                      {std::string(kColorOverrideEnabledKey), colorOverrideEnabled},
                      {std::string(kClayColorKey), clayColor.toJSON()},
                      {std::string(kShadowStyleKey), std::string(toString(shadowStyle))},
                      {std::string(kShadowWeightKey), shadowWeight},
                      {std::string(kGlassReflectionsEnabledKey), glassReflectionsEnabled},
                      {std::string(kExtensionFieldsKey), extensionFields}};
}

}  // namespace mirel::scene
