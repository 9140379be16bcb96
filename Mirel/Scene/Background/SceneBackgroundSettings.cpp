/*
 * Holds the mode texts, the two sets of default values and the JSON coding of the whole background
 * record. Decoding reads the required members first, fills absent sub-settings from the workspace
 * default and gathers unknown members apart; encoding puts those back and then sets the typed
 * members. Both directions share one list of known keys, which must agree with the members they
 * handle.
 */
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

// Separates typed members from extension fields in fromJSON and toJSON alike. A key added to the
// record must be listed here too, or it would also be treated as an extension field.
constexpr std::initializer_list<std::string_view> kKnownBackgroundKeys = {
    kModeKey,  kColorKey,        kLinearKey, kRadialKey, kGradientPresetKey,
    kImageKey, kDesktopImageKey, kVideoKey,  kSkyKey,
};

// Indexed by the enumerator's value, so the order must match the declaration of
// SceneBackgroundMode: index 3 is "gradient_preset" for gradientPreset. Reordering one without the
// other would silently swap modes.
constexpr std::array<std::string_view, 9> kBackgroundModeTexts = {
    "color",         "linear", "radial", "gradient_preset", "image",
    "desktop_image", "video",  "sky",    "transparent",
};

// The mode is color, so the result shows opaque white; the other kinds hold values ready for a
// switch of mode. The media slots stay empty.
SceneBackgroundSettings makeWorkspaceDefaultBackground() {
    SceneBackgroundSettings settings;
    settings.mode = SceneBackgroundMode::color;
    settings.color = {1, 1, 1, 1};

    // Orange at the middle of the top edge runs to red at the middle of the bottom edge.
    settings.linear.startColor = {1, 0.5, 0, 1};
    settings.linear.endColor = {1, 0, 0, 1};
    settings.linear.startPoint = {0.5, 0};
    settings.linear.endPoint = {0.5, 1};
    settings.linear.easing = SceneBackgroundGradientEasing::easeInCubic;

    // The same two colors, from the canvas centre to the bottom left corner.
    settings.radial.startColor = {1, 0.5, 0, 1};
    settings.radial.endColor = {1, 0, 0, 1};
    settings.radial.startPoint = {0.5, 0.5};
    settings.radial.endPoint = {0, 1};

    settings.gradientPreset = SceneGradientPresetBackgroundSettings{};

    SceneSkyBackgroundSettings& sky = settings.sky;
    sky.horizonElevation = 0;
    sky.turbidity = 0.5;
    sky.sunAzimuth = 0;
    sky.sunElevation = 0.5;
    sky.upperAtmosphereScattering = 0.5;
    sky.groundAlbedo = 0.5;
    sky.gamma = 0.45;
    sky.exposure = 0;
    sky.brightness = 0;
    sky.contrast = 0;
    sky.saturation = 0;
    // With false here, a switch to sky mode would make the transparency projection ask for an
    // alpha channel.
    sky.useAsBackground = true;
    sky.backgroundIntensity = 1;
    sky.useAsLighting = false;
    sky.lightingIntensity = 1;
    return settings;
}

// Fills in for a sky missing from a stored background, so changing or rounding a number alters how
// existing documents read. readCurrentForm validates the filled-in result, so the values must also
// stay within what the sky validator accepts.
SceneSkyBackgroundSettings makeStoredDefaultSky() {
    SceneSkyBackgroundSettings sky;
    sky.horizonElevation = 6.283185;
    sky.turbidity = 0;
    sky.sunAzimuth = 2.513274;
    sky.sunElevation = 1;
    sky.upperAtmosphereScattering = 0.5;
    sky.groundAlbedo = 0.5;
    sky.gamma = 1;
    sky.exposure = 0.4999999;
    sky.brightness = 0;
    sky.contrast = 0;
    sky.saturation = 8;
    sky.useAsBackground = true;
    sky.backgroundIntensity = 1;
    sky.useAsLighting = false;
    sky.lightingIntensity = 1;
    return sky;
}

// Passing the member's own path lets a decoding failure point at the slot that caused it.
std::optional<SceneBackgroundMediaSettings> optionalMedia(const JSONRecordReader& reader,
                                                          std::string_view key) {
    if (const JSONValue* value = reader.optionalValue(key)) {
        return SceneBackgroundMediaSettings::fromJSON(*value, reader.pathFor(key));
    }
    return std::nullopt;
}

}  // namespace

// The mode is used directly as an index, so it must be a declared enumerator. The view refers to a
// string literal and stays valid for the whole run.
std::string_view toString(SceneBackgroundMode mode) {
    return kBackgroundModeTexts[static_cast<std::size_t>(mode)];
}

// Compares exactly, so "Color" gives no mode. The matching index is cast back to the enumerator,
// which relies on the same order as the table.
std::optional<SceneBackgroundMode> sceneBackgroundModeFromString(std::string_view text) {
    for (std::size_t index = 0; index < kBackgroundModeTexts.size(); ++index) {
        if (kBackgroundModeTexts[index] == text) {
            return static_cast<SceneBackgroundMode>(index);
        }
    }
    return std::nullopt;
}

// Built on the first call; C++ makes that initialisation thread-safe, and the reference stays
// valid until the program exits.
const SceneBackgroundSettings& SceneBackgroundSettings::workspaceDefault() {
    static const SceneBackgroundSettings settings = makeWorkspaceDefaultBackground();
    return settings;
}

const SceneSkyBackgroundSettings& SceneBackgroundSettings::storedDefaultSky() {
    static const SceneSkyBackgroundSettings sky = makeStoredDefaultSky();
    return sky;
}

// Mode is checked before color, so a record with both wrong reports the mode. A missing sky takes
// the workspace default here, unlike the stored form read by SceneBackgroundProjection.
SceneBackgroundSettings SceneBackgroundSettings::fromJSON(const JSONValue& value,
                                                          const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    const SceneBackgroundSettings& defaults = workspaceDefault();
    SceneBackgroundSettings settings;

    const std::string modeText = reader.string(kModeKey);
    const std::optional<SceneBackgroundMode> mode = sceneBackgroundModeFromString(modeText);
    if (!mode) {
        throw JSONDecodingFailure(
            JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kModeKey),
            "Cannot initialize SceneBackgroundMode from invalid String value " + modeText);
    }
    settings.mode = *mode;
    settings.color =
        SceneBackgroundColor::fromJSON(reader.value(kColorKey), reader.pathFor(kColorKey));

    const JSONValue* linear = reader.optionalValue(kLinearKey);
    settings.linear =
        linear ? SceneLinearBackgroundSettings::fromJSON(*linear, reader.pathFor(kLinearKey))
               : defaults.linear;
    const JSONValue* radial = reader.optionalValue(kRadialKey);
    settings.radial =
        radial ? SceneRadialBackgroundSettings::fromJSON(*radial, reader.pathFor(kRadialKey))
               : defaults.radial;
    const JSONValue* preset = reader.optionalValue(kGradientPresetKey);
    settings.gradientPreset = preset ? SceneGradientPresetBackgroundSettings::fromJSON(
                                           *preset, reader.pathFor(kGradientPresetKey))
                                     : defaults.gradientPreset;
    settings.image = optionalMedia(reader, kImageKey);
    settings.desktopImage = optionalMedia(reader, kDesktopImageKey);
    settings.video = optionalMedia(reader, kVideoKey);
    const JSONValue* sky = reader.optionalValue(kSkyKey);
    settings.sky =
        sky ? SceneSkyBackgroundSettings::fromJSON(*sky, reader.pathFor(kSkyKey)) : defaults.sky;
    settings.extensionFields = reader.extensionFields(kKnownBackgroundKeys);
    return settings;
}

// Extension fields go in first and the typed members are set afterwards, so the typed values win.
// An empty media slot is left out, which fromJSON reads back as empty.
JSONValue SceneBackgroundSettings::toJSON() const {
    JSONObject object = jsonObjectWithExtensionFields(extensionFields, kKnownBackgroundKeys);
    object.set(std::string(kModeKey), toString(mode));
    object.set(std::string(kColorKey), color.toJSON());
    object.set(std::string(kLinearKey), linear.toJSON());
    object.set(std::string(kRadialKey), radial.toJSON());
    object.set(std::string(kGradientPresetKey), gradientPreset.toJSON());
    if (image) {
        object.set(std::string(kImageKey), image->toJSON());
    }
    if (desktopImage) {
        object.set(std::string(kDesktopImageKey), desktopImage->toJSON());
    }
    if (video) {
        object.set(std::string(kVideoKey), video->toJSON());
    }
    object.set(std::string(kSkyKey), sky.toJSON());
    return object;
}

}  // namespace mirel::scene
