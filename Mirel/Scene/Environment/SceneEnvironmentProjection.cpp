/*
 * Moves environment settings between the typed record and the JSON object kept in the document's
 * environment section. Reading decodes member by member and then validates; settings adds the
 * asset reference check on top of storedSettings. Writing validates first, then sets the known
 * keys on a copy of the stored record. A record that cannot be decoded gives the malformed
 * failure, while one that decodes but breaks a rule gives the validator's invalid settings
 * failure.
 */
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"

#include <string_view>
#include <utility>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// Marked noreturn so that the helpers below can use a pointer or optional right after their check,
// with no further return.
[[noreturn]] void failMalformedEnvironment() {
    throw SceneEnvironmentValidator::malformedFailure();
}

// The reference points into the document, so it holds only while the document lives and its
// environment is not replaced. A caller that wants to edit must copy it, as applying does.
const JSONObject& sectionOf(const SceneDocument& document) {
    const JSONObject* section = document.environment.object();
    if (section == nullptr) {
        failMalformedEnvironment();
    }
    return *section;
}

// Only a missing key takes the default. A stored null is handed to fromStorageValue like any other
// value, unlike in decodedImage.
SceneLinearBackgroundSettings decodedLinear(const JSONValue* stored) {
    if (stored == nullptr) {
        return SceneEnvironmentSettings::defaultLinear();
    }
    auto linear = SceneLinearBackgroundSettings::fromStorageValue(stored, true);
    if (!linear) {
        failMalformedEnvironment();
    }
    return std::move(*linear);
}

SceneGradientPresetBackgroundSettings decodedGradientPreset(const JSONValue* stored) {
    if (stored == nullptr) {
        return SceneEnvironmentSettings::defaultGradientPreset();
    }
    auto preset = SceneGradientPresetBackgroundSettings::fromStorageValue(stored);
    if (!preset) {
        failMalformedEnvironment();
    }
    return std::move(*preset);
}

// A missing key and a null both mean no image. Anything else must decode, so a damaged image fails
// the whole read instead of quietly disappearing.
std::optional<SceneBackgroundMediaSettings> decodedImage(const JSONValue* stored) {
    if (stored == nullptr || stored->isNull()) {
        return std::nullopt;
    }
    auto image = SceneBackgroundMediaSettings::fromStorageValue(stored);
    if (!image) {
        failMalformedEnvironment();
    }
    return image;
}

template <typename T>
T requiredEnvironmentValue(std::optional<T> value) {
    if (!value) {
        failMalformedEnvironment();
    }
    return std::move(*value);
}

// Folds a missing key into the same empty result that boolean() can give, so
// requiredEnvironmentValue covers both with one check.
std::optional<bool> booleanMember(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? std::nullopt : value->boolean();
}

// The record stored under "environmentPreset", read but not yet validated.
SceneEnvironmentSettings decodedEnvironmentSettings(const JSONValue& storedValue) {
    const JSONObject* stored = storedValue.object();
    if (stored == nullptr) {
        failMalformedEnvironment();
    }

    SceneEnvironmentSettings settings;
    settings.mode = SceneEnvironmentMode::environmentPreset;
    // A record without a mode reads as environmentPreset, but a mode that is present must be a
    // known text: a value that is not a string, or a text such as "sky", fails the read.
    if (const JSONValue* mode = stored->find(kModeKey)) {
        const std::string* text = mode->string();
        settings.mode =
            requiredEnvironmentValue(text ? sceneEnvironmentModeFromString(*text) : std::nullopt);
    }

    // From here to the intensity, a missing member fails the read; none of these four falls back
    // to a default.
    const JSONValue* presetID = stored->find(kPresetIDKey);
    if (presetID == nullptr || presetID->string() == nullptr) {
        failMalformedEnvironment();
    }
    settings.presetID = *presetID->string();
    settings.simpleLightingEnabled =
        requiredEnvironmentValue(booleanMember(*stored, kSimpleLightingEnabledKey));
    settings.reflectionProbeEnabled =
        requiredEnvironmentValue(booleanMember(*stored, kReflectionProbeEnabledKey));
    const JSONValue* intensity = stored->find(kReflectionProbeIntensityKey);
    settings.reflectionProbeIntensity =
        requiredEnvironmentValue(intensity == nullptr ? std::nullopt : intensity->doubleValue());

    // The sources are decoded whatever the mode, so a damaged linear source fails the read even
    // when the mode is "image".
    settings.linear = decodedLinear(stored->find(kLinearKey));
    settings.gradientPreset = decodedGradientPreset(stored->find(kGradientPresetKey));
    settings.image = decodedImage(stored->find(kImageKey));
    return settings;
}

}  // namespace

SceneEnvironmentSettings SceneEnvironmentProjection::settings(const SceneDocument& document) {
    // The stored settings are decoded and validated before the asset check, so a broken rule is
    // reported ahead of a missing asset.
    SceneEnvironmentSettings settings = storedSettings(document);
    SceneBackgroundAssetProjection::validateReferences(settings, document);
    return settings;
}

SceneEnvironmentSettings SceneEnvironmentProjection::storedSettings(const SceneDocument& document) {
    const JSONObject& section = sectionOf(document);
    const JSONValue* storedValue = section.find(kStorageKey);
    // A section without a record reads as the workspace default, held to the same settings rule
    // as a stored record.
    SceneEnvironmentSettings settings = storedValue == nullptr
                                            ? SceneEnvironmentSettings::workspaceDefault()
                                            : decodedEnvironmentSettings(*storedValue);
    // Run for its throw only; the settings go back to the caller as they were decoded.
    SceneEnvironmentValidator::validated(settings);
    return settings;
}

SceneDocument SceneEnvironmentProjection::applying(const SceneEnvironmentSettings& settings,
                                                   const SceneDocument& document) {
    // Checked before the section is looked at, so invalid settings are reported even when the
    // stored section is malformed too.
    SceneEnvironmentValidator::validated(settings);
    JSONObject section = sectionOf(document);

    JSONObject stored;
    // Starting from the stored record is what keeps its unknown keys. A stored value that is not
    // an object is refused, not overwritten, so the write fails just as a read would.
    if (const JSONValue* existing = section.find(kStorageKey)) {
        if (existing->object() == nullptr) {
            failMalformedEnvironment();
        }
        stored = *existing->object();
    }

    stored.set(std::string(kModeKey), toString(settings.mode));
    // Each nested source is given its previously stored value to build on, or a null pointer when
    // there was none. The pointer from find is used while the argument is built, before set
    // changes the members.
    stored.set(std::string(kLinearKey), settings.linear.storageValue(stored.find(kLinearKey)));
    stored.set(std::string(kGradientPresetKey),
               settings.gradientPreset.storageValue(stored.find(kGradientPresetKey)));
    if (settings.image) {
        stored.set(std::string(kImageKey), settings.image->storageValue(stored.find(kImageKey)));
    } else {
        // The old image has to be erased, because the next read would otherwise bring it back as
        // settings.image.
        stored.erase(kImageKey);
    }
    stored.set(std::string(kPresetIDKey), settings.presetID);
    stored.set(std::string(kSimpleLightingEnabledKey), settings.simpleLightingEnabled);
    stored.set(std::string(kReflectionProbeEnabledKey), settings.reflectionProbeEnabled);
    stored.set(std::string(kReflectionProbeIntensityKey), settings.reflectionProbeIntensity);

    // The record goes back into the copied section and that section into a copied document, so the
    // caller's document stays unchanged.
    section.set(kStorageKey, std::move(stored));
    SceneDocument changed = document;
    changed.environment = std::move(section);
    return changed;
}

}  // namespace mirel::scene
