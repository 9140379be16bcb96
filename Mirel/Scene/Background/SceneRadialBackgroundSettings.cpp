#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"

#include <cmath>
#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

bool readRadialFlag(const JSONObject& object, std::string_view key, bool required, bool& flag) {
    const JSONValue* value = object.find(key);
    if (value == nullptr) {
        flag = false;
        return !required;
    }
    const std::optional<bool> boolean = value->boolean();
    if (!boolean) {
        return false;
    }
    flag = *boolean;
    return true;
}

}  // namespace

JSONValue SceneRadialBackgroundSettings::storageValue(const JSONValue* previous) const {
    JSONObject object;
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    for (const auto& [key, value] : extensionFields) {
        object.set(key, value);
    }
    const JSONObject original = object;
    object.set(std::string(kStartColorKey), startColor.storageValue(original.find(kStartColorKey)));
    object.set(std::string(kEndColorKey), endColor.storageValue(original.find(kEndColorKey)));
    object.set(std::string(kStartPointKey), startPoint.storageValue(original.find(kStartPointKey)));
    object.set(std::string(kEndPointKey), endPoint.storageValue(original.find(kEndPointKey)));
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
    const auto startColor =
        SceneBackgroundColor::fromStorageValue(object.find(kStartColorKey), requiresCompleteShape);
    const auto endColor =
        SceneBackgroundColor::fromStorageValue(object.find(kEndColorKey), requiresCompleteShape);
    const auto startPoint = SceneBackgroundPoint::fromStorageValue(object.find(kStartPointKey));
    const auto endPoint = SceneBackgroundPoint::fromStorageValue(object.find(kEndPointKey));
    if (!startColor || !endColor || !startPoint || !endPoint) {
        return std::nullopt;
    }
    SceneRadialBackgroundSettings settings;
    settings.startColor = *startColor;
    settings.endColor = *endColor;
    settings.startPoint = *startPoint;
    settings.endPoint = *endPoint;
    if (!readRadialFlag(object, kIsThreeDimensionalKey, requiresCompleteShape,
                        settings.isThreeDimensional) ||
        !readRadialFlag(object, kNoiseEnabledKey, requiresCompleteShape, settings.noiseEnabled)) {
        return std::nullopt;
    }
    return settings;
}

SceneRadialBackgroundSettings SceneRadialBackgroundSettings::fromJSON(const JSONValue& value,
                                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneRadialBackgroundSettings settings;
    settings.startColor = SceneBackgroundColor::fromJSON(reader.value(kStartColorKey),
                                                         reader.pathFor(kStartColorKey));
    settings.endColor =
        SceneBackgroundColor::fromJSON(reader.value(kEndColorKey), reader.pathFor(kEndColorKey));
    settings.startPoint = SceneBackgroundPoint::fromJSON(reader.value(kStartPointKey),
                                                         reader.pathFor(kStartPointKey));
    settings.endPoint =
        SceneBackgroundPoint::fromJSON(reader.value(kEndPointKey), reader.pathFor(kEndPointKey));
    settings.isThreeDimensional = reader.boolean(kIsThreeDimensionalKey);
    settings.noiseEnabled = reader.boolean(kNoiseEnabledKey);
    settings.extensionFields =
        reader.extensionFields({kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                                kIsThreeDimensionalKey, kNoiseEnabledKey});
    return settings;
}

JSONValue SceneRadialBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(
        extensionFields, {kStartColorKey, kEndColorKey, kStartPointKey, kEndPointKey,
                          kIsThreeDimensionalKey, kNoiseEnabledKey});
    object.set(std::string(kStartColorKey), startColor.toJSON());
    object.set(std::string(kEndColorKey), endColor.toJSON());
    object.set(std::string(kStartPointKey), startPoint.toJSON());
    object.set(std::string(kEndPointKey), endPoint.toJSON());
    object.set(std::string(kIsThreeDimensionalKey), isThreeDimensional);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

}  // namespace mirel::scene
