/*
 * Translates between a document's environment tree and typed background settings, in both
 * directions. Reading takes the current object whenever its key is found and turns to the older
 * environment keys only when it is not; both paths end in the validator. Writing lays the typed
 * values over a copy of the stored object, derives the older keys from the same settings and
 * returns a new document. A stored value of the wrong shape leaves through one throwing helper, so
 * a half-read background is never returned.
 */
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"

#include <string>
#include <string_view>

#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {
namespace {

// Keys of the environment object.
constexpr std::string_view kLegacyColorKey = "backgroundColor";
constexpr std::string_view kLegacyTransparentKey = "transparentBackground";
constexpr std::string_view kLegacyGradientKey = "backgroundGradient";

constexpr const char* kEnvironmentNotObject =
    "The project environment cannot store background settings.";
// Used when writing over a stored "background" that is not an object; reading the same value
// reports it as malformed instead.
constexpr const char* kBackgroundNotEditable = "The stored project background is not editable.";
constexpr const char* kBackgroundMalformed = "The stored project background is malformed.";
constexpr const char* kRadialMalformed = "The stored radial background is malformed.";
constexpr const char* kGradientPresetMalformed = "The stored gradient preset is malformed.";
constexpr const char* kMediaMalformed = "The stored background media is malformed.";
constexpr const char* kSkyMalformed = "The stored procedural sky is malformed.";
constexpr const char* kLegacyColorMalformed = "The stored legacy background color is malformed.";
constexpr const char* kLegacyGradientMalformed =
    "The stored legacy background gradient is malformed.";
constexpr const char* kLegacyModeMalformed = "The stored legacy background mode is malformed.";
constexpr const char* kReimportProjectAction = "Reopen or re-import a valid Mirel project.";

// Every shape failure here carries the same code and suggested action, and only the message tells
// them apart. Being noreturn, it lets callers dereference a pointer straight after their check.
[[noreturn]] void failBackgroundProjection(const char* message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidBackground, message, false, true,
                             std::nullopt, kReimportProjectAction);
}

// The sub-setting readers answer nullopt for a bad value. This turns that into a thrown failure
// with the message the caller picked, and moves the value out otherwise.
template <typename T>
T requiredBackgroundValue(std::optional<T> value, const char* message) {
    if (!value) {
        failBackgroundProjection(message);
    }
    return std::move(*value);
}

// The reference points into the document, so it must not outlive it. The writing side copies the
// object before changing anything.
const JSONObject& environmentObject(const SceneDocument& document) {
    if (!document.environment.isObject()) {
        failBackgroundProjection(kEnvironmentNotObject);
    }
    return *document.environment.object();
}

// Missing and null both mean an empty slot; any other value must parse. This is looser than the
// preset in readCurrentForm, where a stored null is passed to the reader and fails.
std::optional<SceneBackgroundMediaSettings> readMedia(const JSONObject& background,
                                                      std::string_view key) {
    const JSONValue* value = background.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    return requiredBackgroundValue(SceneBackgroundMediaSettings::fromStorageValue(value),
                                   kMediaMalformed);
}

// Mode, color and linear have no fallback here, while radial, preset, sky and media may be
// missing. Checks run in order, so the first bad member decides the message. Unknown keys are not
// collected into extensionFields; they survive a later write because applying starts from the
// stored object.
SceneBackgroundSettings readCurrentForm(const JSONValue& value) {
    if (!value.isObject()) {
        failBackgroundProjection(kBackgroundMalformed);
    }
    const JSONObject& background = *value.object();
    const SceneBackgroundSettings& defaults = SceneBackgroundSettings::workspaceDefault();
    SceneBackgroundSettings settings;

    // The text must match one of the known modes exactly: "gradient_preset" is accepted,
    // "gradientPreset" is malformed.
    const JSONValue* mode = background.find(kModeKey);
    if (mode == nullptr || !mode->isString()) {
        failBackgroundProjection(kBackgroundMalformed);
    }
    settings.mode = requiredBackgroundValue(sceneBackgroundModeFromString(*mode->string()),
                                            kBackgroundMalformed);
    settings.color = requiredBackgroundValue(
        SceneBackgroundColor::fromStorageValue(background.find(kColorKey), true),
        kBackgroundMalformed);
    settings.linear = requiredBackgroundValue(
        SceneLinearBackgroundSettings::fromStorageValue(background.find(kLinearKey), true),
        kBackgroundMalformed);

    const JSONValue* radial = background.find(kRadialKey);
    settings.radial =
        radial == nullptr
            ? defaults.radial
            : requiredBackgroundValue(SceneRadialBackgroundSettings::fromStorageValue(radial, true),
                                      kRadialMalformed);
    const JSONValue* preset = background.find(kGradientPresetKey);
    settings.gradientPreset =
        preset == nullptr ? SceneGradientPresetBackgroundSettings{}
                          : requiredBackgroundValue(
                                SceneGradientPresetBackgroundSettings::fromStorageValue(preset),
                                kGradientPresetMalformed);
    settings.image = readMedia(background, kImageKey);
    settings.desktopImage = readMedia(background, kDesktopImageKey);
    settings.video = readMedia(background, kVideoKey);
    // A missing sky takes the stored default, not the workspace one, so it reads with gamma 1 and
    // saturation 8 rather than 0.45 and 0. Swapping the two would change how such documents look.
    const JSONValue* sky = background.find(kSkyKey);
    settings.sky = sky == nullptr
                       ? SceneBackgroundSettings::storedDefaultSky()
                       : requiredBackgroundValue(SceneSkyBackgroundSettings::fromStorageValue(sky),
                                                 kSkyMalformed);
    return SceneBackgroundValidator::validated(settings);
}

// Starts from the workspace default, so radial, preset and sky, which the older keys cannot
// express, come from there. The canvas size is needed to convert the older gradient into a linear
// one.
SceneBackgroundSettings readLegacyForm(const JSONObject& environment,
                                       const SceneDocument::Canvas& canvas) {
    const SceneBackgroundSettings& defaults = SceneBackgroundSettings::workspaceDefault();
    SceneBackgroundSettings settings = defaults;
    // Clearing the slots keeps a legacy read free of media whatever the workspace default holds.
    settings.image.reset();
    settings.desktopImage.reset();
    settings.video.reset();

    // A missing or null color reads as opaque white.
    const JSONValue* color = environment.find(kLegacyColorKey);
    settings.color =
        (color == nullptr || color->isNull())
            ? SceneBackgroundColor{1, 1, 1, 1}
            : requiredBackgroundValue(SceneBackgroundColor::fromStorageValue(color, true),
                                      kLegacyColorMalformed);

    std::optional<SceneLinearBackgroundSettings> gradient;
    const JSONValue* gradientValue = environment.find(kLegacyGradientKey);
    if (gradientValue != nullptr && !gradientValue->isNull()) {
        gradient = requiredBackgroundValue(SceneLinearBackgroundSettings::fromLegacyStorageValue(
                                               gradientValue, canvas.width, canvas.height),
                                           kLegacyGradientMalformed);
    }

    const JSONValue* transparent = environment.find(kLegacyTransparentKey);
    bool isTransparent = false;
    if (transparent != nullptr && !transparent->isNull()) {
        isTransparent = requiredBackgroundValue(transparent->boolean(), kLegacyModeMalformed);
    }
    // Transparency wins over a gradient. With the flag true and a gradient stored, the mode is
    // transparent but linear still holds that gradient; with neither, the mode is color.
    if (isTransparent) {
        settings.mode = SceneBackgroundMode::transparent;
    } else {
        settings.mode = gradient ? SceneBackgroundMode::linear : SceneBackgroundMode::color;
    }
    settings.linear = gradient ? *gradient : defaults.linear;
    return SceneBackgroundValidator::validated(settings);
}

// An empty slot removes its key instead of storing null. The old value is looked up in the
// separate previous object, because background is the one being changed.
void setMedia(JSONObject& background, const JSONObject& previous, std::string_view key,
              const std::optional<SceneBackgroundMediaSettings>& media) {
    if (media) {
        background.set(std::string(key), media->storageValue(previous.find(key)));
    } else {
        background.erase(key);
    }
}

}  // namespace

// The presence of the key picks the form, not its validity: a malformed "background" throws even
// when the older keys are readable.
SceneBackgroundSettings SceneBackgroundProjection::settings(const SceneDocument& document) {
    const JSONObject& environment = environmentObject(document);
    if (const JSONValue* background = environment.find(kBackgroundKey)) {
        return readCurrentForm(*background);
    }
    return readLegacyForm(environment, document.canvas);
}

SceneDocument SceneBackgroundProjection::applying(const SceneBackgroundSettings& settings,
                                                  const SceneDocument& document) {
    JSONObject environment = environmentObject(document);

    // Stays empty when nothing is stored yet. It is not changed while background is filled, so
    // lookups in it keep giving the old members.
    JSONObject previous;
    if (const JSONValue* stored = environment.find(kBackgroundKey)) {
        if (!stored->isObject()) {
            failBackgroundProjection(kBackgroundNotEditable);
        }
        previous = *stored->object();
    }
    JSONObject background = previous;
    // Extension fields replace stored members of the same name, but the nine known keys are
    // skipped so that those come only from the typed fields. A stored unknown key missing from
    // extensionFields stays, since background began as a copy.
    for (const auto& [key, value] : settings.extensionFields) {
        if (key != kModeKey && key != kColorKey && key != kLinearKey && key != kRadialKey &&
            key != kGradientPresetKey && key != kImageKey && key != kDesktopImageKey &&
            key != kVideoKey && key != kSkyKey) {
            background.set(key, value);
        }
    }
    background.set(std::string(kModeKey), toString(settings.mode));
    background.set(std::string(kColorKey), settings.color.storageValue(previous.find(kColorKey)));
    background.set(std::string(kLinearKey),
                   settings.linear.storageValue(previous.find(kLinearKey)));
    background.set(std::string(kRadialKey),
                   settings.radial.storageValue(previous.find(kRadialKey)));
    background.set(std::string(kGradientPresetKey),
                   settings.gradientPreset.storageValue(previous.find(kGradientPresetKey)));
    background.set(std::string(kSkyKey), settings.sky.storageValue(previous.find(kSkyKey)));
    setMedia(background, previous, kImageKey, settings.image);
    setMedia(background, previous, kDesktopImageKey, settings.desktopImage);
    setMedia(background, previous, kVideoKey, settings.video);

    // Snapshot taken before the writes, so the older members are read from here and not from the
    // object being modified.
    const JSONObject original = environment;
    environment.set(std::string(kBackgroundKey), std::move(background));
    // Written in every mode. A radial background, for example, leaves its color, a false
    // transparency flag and no gradient in the older keys, which then read as a flat color.
    environment.set(std::string(kLegacyColorKey),
                    settings.color.storageValue(original.find(kLegacyColorKey)));
    environment.set(std::string(kLegacyTransparentKey),
                    settings.mode == SceneBackgroundMode::transparent);
    // The gradient must go in every other mode, because readLegacyForm takes any gradient that is
    // not null as linear mode unless the transparency flag is set.
    if (settings.mode == SceneBackgroundMode::linear) {
        environment.set(
            std::string(kLegacyGradientKey),
            settings.linear.legacyStorageValue(document.canvas.width, document.canvas.height,
                                               original.find(kLegacyGradientKey)));
    } else {
        environment.erase(kLegacyGradientKey);
    }

    // Only the environment is replaced; the caller's document stays as it was.
    SceneDocument result = document;
    result.environment = std::move(environment);
    return result;
}

}  // namespace mirel::scene
