/*
 * Reads and writes the choice of a gradient preset in two forms that spell the id key differently:
 * "presetId" when stored, "presetID" in JSON. The stored form is merged into the previous object
 * and read leniently, while the JSON form is built afresh.
 */
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"

#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kStoredPresetIDKey = "presetId";
constexpr std::string_view kCodedPresetIDKey = "presetID";

}  // namespace

// Starting from the previous object keeps its other keys. A "presetID" left there does no harm, as
// reading tries "presetId" first.
JSONValue SceneGradientPresetBackgroundSettings::storageValue(const JSONValue* previous) const {
    JSONObject object;
    if (previous != nullptr && previous->isObject()) {
        object = *previous->object();
    }
    object.set(std::string(kStoredPresetIDKey), presetID.rawValue);
    object.set(std::string(kNoiseEnabledKey), noiseEnabled);
    return object;
}

std::optional<SceneGradientPresetBackgroundSettings>
SceneGradientPresetBackgroundSettings::fromStorageValue(const JSONValue* value) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    const JSONValue* idValue = object.find(kStoredPresetIDKey);
    // The other spelling is tried only when "presetId" is missing; a "presetId" that is not a
    // string rejects the value.
    if (idValue == nullptr) {
        idValue = object.find(kCodedPresetIDKey);
    }
    if (idValue == nullptr || !idValue->isString()) {
        return std::nullopt;
    }
    SceneGradientPresetBackgroundSettings settings{SceneGradientPresetID{*idValue->string()},
                                                   false};
    // Missing noise means false, but a present value that is not a boolean rejects the whole
    // preset.
    if (const JSONValue* noise = object.find(kNoiseEnabledKey)) {
        const std::optional<bool> flag = noise->boolean();
        if (!flag) {
            return std::nullopt;
        }
        settings.noiseEnabled = *flag;
    }
    return settings;
}

SceneGradientPresetBackgroundSettings SceneGradientPresetBackgroundSettings::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    return SceneGradientPresetBackgroundSettings{
        SceneGradientPresetID{reader.string(kCodedPresetIDKey)},
        reader.optionalBoolean(kNoiseEnabledKey).value_or(false)};
}

JSONValue SceneGradientPresetBackgroundSettings::toJSON() const {
    return JSONObject{{std::string(kCodedPresetIDKey), presetID.rawValue},
                      {std::string(kNoiseEnabledKey), noiseEnabled}};
}

}  // namespace mirel::scene
