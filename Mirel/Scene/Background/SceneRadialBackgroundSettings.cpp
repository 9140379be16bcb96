/*
 * Converts radial gradient settings to and from the stored form and the request form, sharing the
 * colour and point coding with the other gradient through common helpers. There is no easing and
 * no angle-based form here. Stored input that can't be read gives nullopt, while fromJSON reports
 * problems by throwing.
 */
#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"

#include <string_view>

#include "Mirel/Scene/Background/SceneBackgroundFieldCoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

JSONValue SceneRadialBackgroundSettings::storageValue(const JSONValue* previous) const {
    // The previous object and the extension fields form the base, and the settings' own keys are
    // written over it, so current values win over older ones.
    JSONObject object = backgroundStorageObject(previous, extensionFields);
    setGradientStopsStorage(*this, object);
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

std::optional<SceneRadialBackgroundSettings> SceneRadialBackgroundSettings::fromStorageValue(
    const JSONValue* value, bool requiresCompleteShape) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    SceneRadialBackgroundSettings settings;
    // The chain stops at the first part that can't be read. The helpers fill `settings` in place,
    // so it may be half filled by then, but it is local and is dropped with the nullopt.
    if (!readGradientStopsStorage(object, requiresCompleteShape, settings) ||
        !readBackgroundStorageFlag(object, kIsThreeDimensionalKey, requiresCompleteShape,
                                   settings.isThreeDimensional) ||
        !readBackgroundStorageFlag(object, kNoiseEnabledKey, requiresCompleteShape,
                                   settings.noiseEnabled)) {
        return std::nullopt;
    }
    return settings;
}

SceneRadialBackgroundSettings SceneRadialBackgroundSettings::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneRadialBackgroundSettings settings;
    readGradientStopsJSON(reader, settings);
    settings.isThreeDimensional = reader.boolean(kIsThreeDimensionalKey);
    settings.noiseEnabled = reader.boolean(kNoiseEnabledKey);
    // Should name the keys read above and match the list in toJSON; a new field has to be added to
    // both, or its key is also kept as an extension member.
    settings.extensionFields =
        reader.extensionFields({kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                                kIsThreeDimensionalKey, kNoiseEnabledKey});
    return settings;
}

JSONValue SceneRadialBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                          kIsThreeDimensionalKey, kNoiseEnabledKey});
    // Comes after the extension members are in place, so the real fields have the last word on
    // their keys.
    setGradientStopsJSON(*this, object);
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

}  // namespace mirel::scene
