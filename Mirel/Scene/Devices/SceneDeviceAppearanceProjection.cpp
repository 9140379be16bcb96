#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"

#include <algorithm>
#include <string>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {

namespace {
constexpr const char* kClayEnabled = "clayEnabled";
constexpr const char* kColorOverrideEnabled = "colorOverrideEnabled";
constexpr const char* kClayColor = "clayColor";
constexpr const char* kShadowStyle = "shadowStyle";
constexpr const char* kShadowWeight = "shadowWeight";
constexpr const char* kGlassReflectionsEnabled = "glassReflectionsEnabled";

bool requiredBoolean(const JSONObject& section, const char* key) {
    const JSONValue* value = section.find(key);
    std::optional<bool> flag = value == nullptr ? std::nullopt : value->boolean();
    if (!flag) {
        throw SceneDeviceAppearanceProjection::malformedFailure();
    }
    return *flag;
}

bool isStorageKey(std::string_view key) {
    const auto& keys = SceneDeviceAppearanceValidator::knownStorageKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
}  // namespace

SceneDomainFailure SceneDeviceAppearanceProjection::malformedFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDeviceAppearance,
                              "The stored device appearance is malformed.", false, true,
                              std::nullopt, "Reopen or re-import a valid Mirel project.");
}

bool SceneDeviceAppearanceProjection::decodedColorOverride(const JSONValue* value) {
    if (value == nullptr) {
        return false;
    }
    std::optional<bool> flag = value->boolean();
    if (!flag) {
        throw malformedFailure();
    }
    return *flag;
}

SceneDeviceAppearanceSettings SceneDeviceAppearanceProjection::settings(
    const SceneDocument& document) {
    const JSONValue* stored = document.extensionFields.find(kSectionKey);
    if (stored == nullptr) {
        return SceneDeviceAppearanceSettings::workspaceDefault();
    }
    const JSONObject* section = stored->object();
    if (section == nullptr) {
        throw malformedFailure();
    }
    SceneDeviceAppearanceSettings settings;
    settings.clayEnabled = requiredBoolean(*section, kClayEnabled);
    settings.colorOverrideEnabled = decodedColorOverride(section->find(kColorOverrideEnabled));
    std::optional<SceneBackgroundColor> color =
        SceneBackgroundColor::fromStorageValue(section->find(kClayColor), true);
    if (!color) {
        throw malformedFailure();
    }
    settings.clayColor = *color;
    const JSONValue* style = section->find(kShadowStyle);
    std::optional<SceneDeviceShadowStyle> shadowStyle =
        style == nullptr || style->string() == nullptr
            ? std::nullopt
            : sceneDeviceShadowStyleFromString(*style->string());
    if (!shadowStyle) {
        throw malformedFailure();
    }
    settings.shadowStyle = *shadowStyle;
    const JSONValue* weight = section->find(kShadowWeight);
    std::optional<double> shadowWeight = weight == nullptr ? std::nullopt : weight->doubleValue();
    if (!shadowWeight) {
        throw malformedFailure();
    }
    settings.shadowWeight = *shadowWeight;
    settings.glassReflectionsEnabled = requiredBoolean(*section, kGlassReflectionsEnabled);
    for (const auto& [key, value] : *section) {
        if (!isStorageKey(key)) {
            settings.extensionFields.set(key, value);
        }
    }
    return SceneDeviceAppearanceValidator::validated(settings);
}

SceneDocument SceneDeviceAppearanceProjection::applying(
    const SceneDeviceAppearanceSettings& settings, const SceneDocument& document) {
    SceneDeviceAppearanceValidator::validated(settings);
    JSONObject section;
    if (const JSONValue* stored = document.extensionFields.find(kSectionKey)) {
        if (stored->object() == nullptr) {
            throw malformedFailure();
        }
        section = *stored->object();
    }
    for (const auto& [key, value] : settings.extensionFields) {
        section.set(key, value);
    }
    section.set(kClayEnabled, settings.clayEnabled);
    section.set(kColorOverrideEnabled, settings.colorOverrideEnabled);
    section.set(kClayColor, settings.clayColor.storageValue(section.find(kClayColor)));
    section.set(kShadowStyle, std::string(toString(settings.shadowStyle)));
    section.set(kShadowWeight, settings.shadowWeight);
    section.set(kGlassReflectionsEnabled, settings.glassReflectionsEnabled);

    SceneDocument result = document;
    result.extensionFields.set(std::string(kSectionKey), std::move(section));
    return result;
}

}  // namespace mirel::scene
