/*
 * Converts sky settings to and from the stored form and the request form. Two tables pair each
 * numeric and boolean key with its member, and the four conversions loop over them, so reading and
 * writing use the same keys. The ground colour is optional and is handled apart from the tables.
 * The stored reader gives nullopt for unreadable input, while fromJSON throws.
 */
#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"

#include <string_view>

#include "Mirel/Scene/Background/SceneBackgroundFieldCoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

constexpr std::string_view kHorizonElevationKey = "horizonElevation";
constexpr std::string_view kTurbidityKey = "turbidity";
constexpr std::string_view kSunAzimuthKey = "sunAzimuth";
constexpr std::string_view kSunElevationKey = "sunElevation";
constexpr std::string_view kUpperAtmosphereScatteringKey = "upperAtmosphereScattering";
constexpr std::string_view kGroundAlbedoKey = "groundAlbedo";
constexpr std::string_view kGroundColorKey = "groundColor";
constexpr std::string_view kGammaKey = "gamma";
constexpr std::string_view kExposureKey = "exposure";
constexpr std::string_view kBrightnessKey = "brightness";
constexpr std::string_view kContrastKey = "contrast";
constexpr std::string_view kUseAsBackgroundKey = "useAsBackground";
constexpr std::string_view kBackgroundIntensityKey = "backgroundIntensity";
constexpr std::string_view kUseAsLightingKey = "useAsLighting";
constexpr std::string_view kLightingIntensityKey = "lightingIntensity";

// The numeric fields in their reading order, with their keys.
struct NumberField {
    std::string_view key;
    // A pointer to member lets one loop read or write the field on whichever settings object it is
    // applied to, as in `settings.*field.member`.
    double SceneSkyBackgroundSettings::*member;
};

// An entry here is enough for a new number to be read and written in both forms, but its key must
// also go into kKnownSkyKeys. The readers follow this order, so it decides which of several bad
// numbers stops them first.
constexpr NumberField kNumberFields[] = {
    {kHorizonElevationKey, &SceneSkyBackgroundSettings::horizonElevation},
    {kTurbidityKey, &SceneSkyBackgroundSettings::turbidity},
    {kSunAzimuthKey, &SceneSkyBackgroundSettings::sunAzimuth},
    {kSunElevationKey, &SceneSkyBackgroundSettings::sunElevation},
    {kUpperAtmosphereScatteringKey, &SceneSkyBackgroundSettings::upperAtmosphereScattering},
    {kGroundAlbedoKey, &SceneSkyBackgroundSettings::groundAlbedo},
    {kGammaKey, &SceneSkyBackgroundSettings::gamma},
    {kExposureKey, &SceneSkyBackgroundSettings::exposure},
    {kBrightnessKey, &SceneSkyBackgroundSettings::brightness},
    {kContrastKey, &SceneSkyBackgroundSettings::contrast},
    {kSaturationKey, &SceneSkyBackgroundSettings::saturation},
    {kBackgroundIntensityKey, &SceneSkyBackgroundSettings::backgroundIntensity},
    {kLightingIntensityKey, &SceneSkyBackgroundSettings::lightingIntensity},
};

// Kept apart from NumberField because a pointer to a bool member has a different type from a
// pointer to a double member.
struct FlagField {
    std::string_view key;
    bool SceneSkyBackgroundSettings::*member;
};

constexpr FlagField kFlagFields[] = {
    {kUseAsBackgroundKey, &SceneSkyBackgroundSettings::useAsBackground},
    {kUseAsLightingKey, &SceneSkyBackgroundSettings::useAsLighting},
};

// Must hold each key of both tables plus the ground colour: 13 numbers, 2 flags and 1 colour make
// 16. A key missing here would be treated as an unknown member and end up in extensionFields too.
constexpr std::initializer_list<std::string_view> kKnownSkyKeys = {
    kHorizonElevationKey,
    kTurbidityKey,
    kSunAzimuthKey,
    kSunElevationKey,
    kUpperAtmosphereScatteringKey,
    kGroundAlbedoKey,
    kGroundColorKey,
    kGammaKey,
    kExposureKey,
    kBrightnessKey,
    kContrastKey,
    kSaturationKey,
    kUseAsBackgroundKey,
    kBackgroundIntensityKey,
    kUseAsLightingKey,
    kLightingIntensityKey,
};

}  // namespace

JSONValue SceneSkyBackgroundSettings::storageValue(const JSONValue* previous) const {
    JSONObject object = backgroundStorageObject(previous, extensionFields);
    for (const NumberField& field : kNumberFields) {
        object.set(std::string(field.key), this->*field.member);
    }
    for (const FlagField& field : kFlagFields) {
        object.set(std::string(field.key), this->*field.member);
    }
    if (groundColor) {
        // The old colour is looked up in a copy, so the value passed to the colour's storageValue
        // is independent of the object being changed. Passing it lets members the colour doesn't
        // own survive.
        const JSONObject original = object;
        object.set(std::string(kGroundColorKey),
                   groundColor->storageValue(original.find(kGroundColorKey)));
    } else {
        // `object` may still carry the colour from `previous`. Without the erase, a colour the
        // user removed would come back on the next read.
        object.erase(kGroundColorKey);
    }
    return object;
}

std::optional<SceneSkyBackgroundSettings> SceneSkyBackgroundSettings::fromStorageValue(
    const JSONValue* value) {
    if (value == nullptr || !value->isObject()) {
        return std::nullopt;
    }
    const JSONObject& object = *value->object();
    SceneSkyBackgroundSettings settings;
    // There is no lenient mode as in the gradient settings: each number and each flag must be
    // present, and one missing or mistyped member rejects the whole record.
    for (const NumberField& field : kNumberFields) {
        const JSONValue* member = object.find(field.key);
        const std::optional<double> number =
            member == nullptr ? std::nullopt : member->doubleValue();
        // Tests whether a number was found, not its value, so a stored 0 is accepted.
        if (!number) {
            return std::nullopt;
        }
        settings.*field.member = *number;
    }
    for (const FlagField& field : kFlagFields) {
        const JSONValue* member = object.find(field.key);
        const std::optional<bool> flag = member == nullptr ? std::nullopt : member->boolean();
        // The optional is tested for presence, so a stored false passes and only a missing or
        // non-boolean member is rejected.
        if (!flag) {
            return std::nullopt;
        }
        settings.*field.member = *flag;
    }
    const JSONValue* groundColor = object.find(kGroundColorKey);
    // A missing key and an explicit null both mean no ground colour. Any other value has to parse
    // as a colour, or the record is rejected rather than loaded without it.
    if (groundColor != nullptr && !groundColor->isNull()) {
        settings.groundColor = SceneBackgroundColor::fromStorageValue(groundColor, false);
        if (!settings.groundColor) {
            return std::nullopt;
        }
    }
    // extensionFields is still empty here. Unknown stored members are kept only if the old value
    // is passed as `previous` to storageValue.
    return settings;
}

SceneSkyBackgroundSettings SceneSkyBackgroundSettings::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneSkyBackgroundSettings settings;
    for (const NumberField& field : kNumberFields) {
        settings.*field.member = reader.number(field.key);
    }
    for (const FlagField& field : kFlagFields) {
        settings.*field.member = reader.boolean(field.key);
    }
    // A null pointer leaves groundColor empty. Otherwise the colour gets its own path below this
    // record, so a failure inside it points at the nested member.
    if (const JSONValue* groundColor = reader.optionalValue(kGroundColorKey)) {
        settings.groundColor =
            SceneBackgroundColor::fromJSON(*groundColor, reader.pathFor(kGroundColorKey));
    }
    settings.extensionFields = reader.extensionFields(kKnownSkyKeys);
    return settings;
}

JSONValue SceneSkyBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(extensionFields, kKnownSkyKeys);
    for (const NumberField& field : kNumberFields) {
        object.set(std::string(field.key), this->*field.member);
    }
    for (const FlagField& field : kFlagFields) {
        object.set(std::string(field.key), this->*field.member);
    }
    // Without a colour the key isn't written here, not even as null. storageValue needs an erase
    // in this case because it starts from a previous object, which this form doesn't have.
    if (groundColor) {
        object.set(std::string(kGroundColorKey), groundColor->toJSON());
    }
    return object;
}

}  // namespace mirel::scene
