/*
 * Checks appearance settings against fixed limits and either returns a copy of them or throws one
 * shared failure; nothing is clamped or repaired. The projection runs it at the end of reading and
 * at the start of writing, so the same limits hold both ways.
 */
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceValidator.h"

namespace mirel::scene {

namespace {
// The value of an extension field sits at depth 1 here.
constexpr int kExtensionValueDepth = 1;

bool isKnownStorageKey(std::string_view key) {
    const auto& keys = SceneDeviceAppearanceValidator::knownStorageKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The count is tested first, so an object with 257 members is refused before its values are
// walked.
bool hasBoundedExtensions(const JSONObject& extensionFields) {
    if (extensionFields.size() > SceneDeviceAppearanceValidator::kMaximumExtensionFields) {
        return false;
    }
    for (const auto& [key, value] : extensionFields) {
        if (!SceneDeviceValidator::isBounded(key) ||
            !SceneDeviceValidator::isSafeExtensionValue(value, kExtensionValueDepth)) {
            return false;
        }
    }
    return true;
}
}  // namespace

SceneDomainFailure SceneDeviceAppearanceValidator::invalidSettingsFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDeviceAppearance,
                              "The device appearance settings are invalid.", true, true,
                              std::nullopt, "Choose valid clay, shadow, and reflection values.");
}

SceneDeviceAppearanceSettings SceneDeviceAppearanceValidator::validated(
    const SceneDeviceAppearanceSettings& settings) {
    if (!settings.clayColor.hasComponentsInUnitRange()) {
        throw invalidSettingsFailure();
    }
    // The finite test is needed for NaN, which makes both comparisons false and would slip
    // through. Both ends are allowed: 0 and 1.5 pass, 1.6 fails.
    if (!std::isfinite(settings.shadowWeight) || settings.shadowWeight < 0 ||
        settings.shadowWeight > kMaximumShadowWeight) {
        throw invalidSettingsFailure();
    }
    // A known key here would collide with a real setting, because the projection merges the
    // extension fields into the same section.
    for (const auto& [key, value] : settings.extensionFields) {
        if (isKnownStorageKey(key)) {
            throw invalidSettingsFailure();
        }
    }
    if (!hasBoundedExtensions(settings.extensionFields)) {
        throw invalidSettingsFailure();
    }
    return settings;
}

}  // namespace mirel::scene
