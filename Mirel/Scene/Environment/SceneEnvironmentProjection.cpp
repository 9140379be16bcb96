#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"

#include <string_view>
#include <utility>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kModeKey = "mode";
constexpr std::string_view kLinearKey = "linear";
constexpr std::string_view kGradientPresetKey = "gradientPreset";
constexpr std::string_view kImageKey = "image";
constexpr std::string_view kPresetIDKey = "presetID";
constexpr std::string_view kSimpleLightingEnabledKey = "simpleLightingEnabled";
constexpr std::string_view kReflectionProbeEnabledKey = "reflectionProbeEnabled";
constexpr std::string_view kReflectionProbeIntensityKey = "reflectionProbeIntensity";

[[noreturn]] void failMalformed() {
    throw SceneEnvironmentValidator::malformedFailure();
}

const JSONObject& sectionOf(const SceneDocument& document) {
    const JSONObject* section = document.environment.object();
    if (section == nullptr) {
        failMalformed();
    }
    return *section;
}

SceneLinearBackgroundSettings decodedLinear(const JSONValue* stored) {
    if (stored == nullptr) {
        return SceneEnvironmentSettings::defaultLinear();
    }
    auto linear = SceneLinearBackgroundSettings::fromStorageValue(stored, true);
    if (!linear) {
        failMalformed();
    }
    return std::move(*linear);
}

SceneGradientPresetBackgroundSettings decodedGradientPreset(const JSONValue* stored) {
    if (stored == nullptr) {
        return SceneEnvironmentSettings::defaultGradientPreset();
    }
    auto preset = SceneGradientPresetBackgroundSettings::fromStorageValue(stored);
    if (!preset) {
        failMalformed();
    }
    return std::move(*preset);
}

std::optional<SceneBackgroundMediaSettings> decodedImage(const JSONValue* stored) {
    if (stored == nullptr || stored->isNull()) {
        return std::nullopt;
    }
    auto image = SceneBackgroundMediaSettings::fromStorageValue(stored);
    if (!image) {
        failMalformed();
    }
    return image;
}

template <typename T>
T required(std::optional<T> value) {
    if (!value) {
        failMalformed();
    }
    return std::move(*value);
}

std::optional<bool> booleanMember(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? std::nullopt : value->boolean();
}

// The record stored under "environmentPreset", read but not yet validated.
SceneEnvironmentSettings decodedSettings(const JSONValue& storedValue) {
    const JSONObject* stored = storedValue.object();
    if (stored == nullptr) {
        failMalformed();
    }

    SceneEnvironmentSettings settings;
    settings.mode = SceneEnvironmentMode::environmentPreset;
    if (const JSONValue* mode = stored->find(kModeKey)) {
        const std::string* text = mode->string();
        settings.mode = required(text ? sceneEnvironmentModeFromString(*text) : std::nullopt);
    }

    const JSONValue* presetID = stored->find(kPresetIDKey);
    if (presetID == nullptr || presetID->string() == nullptr) {
        failMalformed();
    }
    settings.presetID = *presetID->string();
    settings.simpleLightingEnabled = required(booleanMember(*stored, kSimpleLightingEnabledKey));
    settings.reflectionProbeEnabled = required(booleanMember(*stored, kReflectionProbeEnabledKey));
    const JSONValue* intensity = stored->find(kReflectionProbeIntensityKey);
    settings.reflectionProbeIntensity =
        required(intensity == nullptr ? std::nullopt : intensity->doubleValue());

    settings.linear = decodedLinear(stored->find(kLinearKey));
    settings.gradientPreset = decodedGradientPreset(stored->find(kGradientPresetKey));
    settings.image = decodedImage(stored->find(kImageKey));
    return settings;
}

}  // namespace

SceneEnvironmentSettings SceneEnvironmentProjection::settings(const SceneDocument& document) {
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
                                            : decodedSettings(*storedValue);
    SceneEnvironmentValidator::validated(settings);
    return settings;
}

SceneDocument SceneEnvironmentProjection::applying(const SceneEnvironmentSettings& settings,
                                                   const SceneDocument& document) {
    SceneEnvironmentValidator::validated(settings);
    JSONObject section = sectionOf(document);

    JSONObject stored;
    if (const JSONValue* existing = section.find(kStorageKey)) {
        if (existing->object() == nullptr) {
            failMalformed();
        }
        stored = *existing->object();
    }

    stored.set(std::string(kModeKey), toString(settings.mode));
    stored.set(std::string(kLinearKey), settings.linear.storageValue(stored.find(kLinearKey)));
    stored.set(std::string(kGradientPresetKey),
               settings.gradientPreset.storageValue(stored.find(kGradientPresetKey)));
    if (settings.image) {
        stored.set(std::string(kImageKey), settings.image->storageValue(stored.find(kImageKey)));
    } else {
        stored.erase(kImageKey);
    }
    stored.set(std::string(kPresetIDKey), settings.presetID);
    stored.set(std::string(kSimpleLightingEnabledKey), settings.simpleLightingEnabled);
    stored.set(std::string(kReflectionProbeEnabledKey), settings.reflectionProbeEnabled);
    stored.set(std::string(kReflectionProbeIntensityKey), settings.reflectionProbeIntensity);

    section.set(kStorageKey, std::move(stored));
    SceneDocument changed = document;
    changed.environment = std::move(section);
    return changed;
}

}  // namespace mirel::scene
