/*
 * Supplies the environment record's defaults, the text form of its mode and its JSON coding form.
 * Both mode conversions search one table, so the two directions cannot drift apart. fromJSON
 * starts from the workspace default and overwrites it with what the JSON carries, and toJSON
 * writes the same keys back. Neither checks ranges; that is left to the environment validator.
 */
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kDefaultPresetID = "mirel.environment.ref-hdr";
constexpr double kDefaultReflectionProbeIntensity = 200;

// A new mode needs a row here and a larger array size. Without a row, toString gives an empty
// text, which sceneEnvironmentModeFromString does not accept. The texts are also written into
// documents by the projection, so changing one makes records stored with the old text fail to
// read.
constexpr std::array<std::pair<SceneEnvironmentMode, std::string_view>, 5> kEnvironmentModeTexts{{
    {SceneEnvironmentMode::linear, "linear"},
    {SceneEnvironmentMode::gradientPreset, "gradientPreset"},
    {SceneEnvironmentMode::image, "image"},
    {SceneEnvironmentMode::environmentPreset, "environmentPreset"},
    {SceneEnvironmentMode::transparent, "transparent"},
}};

// A member that counts as present: neither missing nor null.
const JSONValue* presentMember(const JSONRecordReader& reader, std::string_view key) {
    const JSONValue* value = reader.members().find(key);
    return value == nullptr || value->isNull() ? nullptr : value;
}

// The two gradient sources come from the same functions that fill in for missing keys, so a scene
// with no record and a record without those keys agree on them.
SceneEnvironmentSettings makeWorkspaceDefaultEnvironment() {
    SceneEnvironmentSettings settings;
    settings.mode = SceneEnvironmentMode::environmentPreset;
    settings.linear = SceneEnvironmentSettings::defaultLinear();
    settings.gradientPreset = SceneEnvironmentSettings::defaultGradientPreset();
    settings.image = std::nullopt;
    settings.presetID = std::string(kDefaultPresetID);
    settings.simpleLightingEnabled = true;
    settings.reflectionProbeEnabled = true;
    settings.reflectionProbeIntensity = kDefaultReflectionProbeIntensity;
    return settings;
}

// The two points differ only in their second coordinate, 0 to 1, so the gradient runs along that
// axis alone.
SceneLinearBackgroundSettings makeDefaultLinear() {
    SceneLinearBackgroundSettings linear;
    linear.startColor = {1, 0.5, 0, 1};
    linear.endColor = {1, 0, 0, 1};
    linear.startPoint = {0.5, 0};
    linear.endPoint = {0.5, 1};
    linear.easing = SceneBackgroundGradientEasing::easeInCubic;
    linear.isThreeDimensional = false;
    linear.noiseEnabled = false;
    return linear;
}

}  // namespace

std::string_view toString(SceneEnvironmentMode mode) {
    for (const auto& [candidate, text] : kEnvironmentModeTexts) {
        if (candidate == mode) {
            return text;
        }
    }
    return {};
}

// The match is exact and case-sensitive: "image" gives a mode, "Image" gives nothing.
std::optional<SceneEnvironmentMode> sceneEnvironmentModeFromString(std::string_view text) {
    for (const auto& [mode, candidate] : kEnvironmentModeTexts) {
        if (candidate == text) {
            return mode;
        }
    }
    return std::nullopt;
}

// Built on the first call and then shared. A function-local static is initialised once even when
// threads race, and does not depend on the initialisation order of other source files. Building it
// calls defaultLinear and defaultGradientPreset, so those two must not call back into this
// function while it is being initialised.
const SceneEnvironmentSettings& SceneEnvironmentSettings::workspaceDefault() {
    static const SceneEnvironmentSettings settings = makeWorkspaceDefaultEnvironment();
    return settings;
}

const SceneLinearBackgroundSettings& SceneEnvironmentSettings::defaultLinear() {
    static const SceneLinearBackgroundSettings linear = makeDefaultLinear();
    return linear;
}

const SceneGradientPresetBackgroundSettings& SceneEnvironmentSettings::defaultGradientPreset() {
    // The empty braces leave this default to the type's own initialisers, so a change to those
    // changes what a record without the key reads as.
    static const SceneGradientPresetBackgroundSettings preset{};
    return preset;
}

SceneEnvironmentSettings SceneEnvironmentSettings::fromJSON(const JSONValue& value,
                                                            const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    // Working on a copy of the default is what gives missing or null members their values: with
    // "mode" null the mode stays environmentPreset, and with no "image" the image stays empty.
    SceneEnvironmentSettings settings = workspaceDefault();
    if (const JSONValue* mode = presentMember(reader, kModeKey)) {
        std::string text = decodeJSONString(*mode, reader.pathFor(kModeKey));
        auto parsed = sceneEnvironmentModeFromString(text);
        // An unknown text is an error, not a reason to keep the default, and the path names the
        // member at fault.
        if (!parsed) {
            throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                      reader.pathFor(kModeKey),
                                      "Unknown environment mode \"" + text + "\".");
        }
        settings.mode = *parsed;
    }
    if (const JSONValue* linear = presentMember(reader, kLinearKey)) {
        settings.linear =
            SceneLinearBackgroundSettings::fromJSON(*linear, reader.pathFor(kLinearKey));
    }
    if (const JSONValue* preset = presentMember(reader, kGradientPresetKey)) {
        settings.gradientPreset = SceneGradientPresetBackgroundSettings::fromJSON(
            *preset, reader.pathFor(kGradientPresetKey));
    }
    if (const JSONValue* image = presentMember(reader, kImageKey)) {
        settings.image = SceneBackgroundMediaSettings::fromJSON(*image, reader.pathFor(kImageKey));
    }
    // These four replace the default's values without a presence check, so the preset ID and
    // lighting of the workspace default never stand in for a missing key.
    settings.presetID = reader.string(kPresetIDKey);
    settings.simpleLightingEnabled = reader.boolean(kSimpleLightingEnabledKey);
    settings.reflectionProbeEnabled = reader.boolean(kReflectionProbeEnabledKey);
    settings.reflectionProbeIntensity = reader.number(kReflectionProbeIntensityKey);
    return settings;
}

JSONValue SceneEnvironmentSettings::toJSON() const {
    JSONObject object;
    object.set(std::string(kModeKey), toString(mode));
    object.set(std::string(kLinearKey), linear.toJSON());
    object.set(std::string(kGradientPresetKey), gradientPreset.toJSON());
    // Left out instead of written as null. fromJSON reads the missing key back as no image, so the
    // round trip keeps the settings equal in this respect.
    if (image) {
        object.set(std::string(kImageKey), image->toJSON());
    }
    object.set(std::string(kPresetIDKey), presetID);
    object.set(std::string(kSimpleLightingEnabledKey), simpleLightingEnabled);
    object.set(std::string(kReflectionProbeEnabledKey), reflectionProbeEnabled);
    object.set(std::string(kReflectionProbeIntensityKey), reflectionProbeIntensity);
    return object;
}

}  // namespace mirel::scene
