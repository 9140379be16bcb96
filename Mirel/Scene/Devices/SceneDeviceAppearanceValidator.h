#pragma once

#include <array>
#include <string_view>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"

namespace mirel::scene {

class SceneDomainFailure;

// The limits of the scene-wide device appearance. Its one failure is SceneDomainFailure
// "invalid_device_appearance" "The device appearance settings are invalid.".
class SceneDeviceAppearanceValidator {
public:
    static constexpr double kMaximumShadowWeight = 1.5;
    static constexpr std::size_t kMaximumExtensionFields = 256;
    // The six members the stored section defines; no extension field may take one of them.
    static constexpr std::array<std::string_view, 6> knownStorageKeys{
        "clayEnabled", "colorOverrideEnabled", "clayColor",
        "shadowStyle", "shadowWeight",         "glassReflectionsEnabled"};

    // Returns the settings unchanged when valid.
    static SceneDeviceAppearanceSettings validated(const SceneDeviceAppearanceSettings& settings);
    static SceneDomainFailure invalidSettingsFailure();
};

}  // namespace mirel::scene
