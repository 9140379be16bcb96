/*
 * Moves the device appearance between its typed settings and the JSON section held in a document's
 * extension fields. Reading decodes the section member by member, gathers unknown members into the
 * settings' extension fields and ends in the validator. Writing runs the validator first and then
 * lays the settings over a copy of the stored section. The input document is taken as const and
 * the result is a new value, so a failure in either direction leaves nothing half changed.
 */
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"

#include <algorithm>
#include <string>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

// A missing member and one of another type both end as an empty optional, so both count as
// malformed; no default is filled in.
bool requiredBoolean(const JSONObject& section, std::string_view key) {
    const JSONValue* value = section.find(key);
    std::optional<bool> flag = value == nullptr ? std::nullopt : value->boolean();
    if (!flag) {
        throw SceneDeviceAppearanceProjection::malformedFailure();
    }
    return *flag;
}

// Uses the validator's own key list, so the members left out of the extension fields here are
// exactly those the validator refuses to find there.
bool isAppearanceStorageKey(std::string_view key) {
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
    // A section that is present but not an object fails; falling back to the default is reserved
    // for a document with no section at all.
    const JSONObject* section = stored->object();
    if (section == nullptr) {
        throw malformedFailure();
    }
    SceneDeviceAppearanceSettings settings;
    settings.clayEnabled = requiredBoolean(*section, kClayEnabledKey);
    // Goes through the tolerant decoder because a section may lack this member and still open,
    // with the override off.
    settings.colorOverrideEnabled = decodedColorOverride(section->find(kColorOverrideEnabledKey));
    std::optional<SceneBackgroundColor> color =
        SceneBackgroundColor::fromStorageValue(section->find(kClayColorKey), true);
    if (!color) {
        throw malformedFailure();
    }
    settings.clayColor = *color;
    const JSONValue* style = section->find(kShadowStyleKey);
    // The null test has to come before string() is called. A missing member, a value that is not
    // text and an unknown name all collapse into the same empty optional and so the same failure.
    std::optional<SceneDeviceShadowStyle> shadowStyle =
        style == nullptr || style->string() == nullptr
            ? std::nullopt
            : sceneDeviceShadowStyleFromString(*style->string());
    if (!shadowStyle) {
        throw malformedFailure();
    }
    settings.shadowStyle = *shadowStyle;
    const JSONValue* weight = section->find(kShadowWeightKey);
    std::optional<double> shadowWeight = weight == nullptr ? std::nullopt : weight->doubleValue();
    if (!shadowWeight) {
        throw malformedFailure();
    }
    settings.shadowWeight = *shadowWeight;
    settings.glassReflectionsEnabled = requiredBoolean(*section, kGlassReflectionsEnabledKey);
    // The known keys must be skipped: the validator rejects settings whose extension fields
    // contain one, so copying every member would make each stored section fail.
    for (const auto& [key, value] : *section) {
        if (!isAppearanceStorageKey(key)) {
            settings.extensionFields.set(key, value);
        }
    }
    // Ranges are judged here, after decoding. A stored weight of 2 is a well-formed number, yet it
    // exceeds the limit of 1.5 and gives the invalid-settings failure, not the malformed one.
    return SceneDeviceAppearanceValidator::validated(settings);
}

SceneDocument SceneDeviceAppearanceProjection::applying(
    const SceneDeviceAppearanceSettings& settings, const SceneDocument& document) {
    // Called for its throw alone; the returned copy equals the input and is dropped.
    SceneDeviceAppearanceValidator::validated(settings);
    JSONObject section;
    if (const JSONValue* stored = document.extensionFields.find(kSectionKey)) {
        if (stored->object() == nullptr) {
            throw malformedFailure();
        }
        section = *stored->object();
    }
    // Merging over the stored members replaces or adds, but does not delete: a stored "a": 1, "b":
    // 2 with an extension field "a": 3 becomes "a": 3, "b": 2.
    for (const auto& [key, value] : settings.extensionFields) {
        section.set(key, value);
    }
    section.set(std::string(kClayEnabledKey), settings.clayEnabled);
    section.set(std::string(kColorOverrideEnabledKey), settings.colorOverrideEnabled);
    // The old colour is looked up while the section still holds it, since set then replaces that
    // member.
    section.set(std::string(kClayColorKey),
                settings.clayColor.storageValue(section.find(kClayColorKey)));
    section.set(std::string(kShadowStyleKey), std::string(toString(settings.shadowStyle)));
    section.set(std::string(kShadowWeightKey), settings.shadowWeight);
    section.set(std::string(kGlassReflectionsEnabledKey), settings.glassReflectionsEnabled);

    SceneDocument result = document;
    result.extensionFields.set(std::string(kSectionKey), std::move(section));
    return result;
}

}  // namespace mirel::scene
