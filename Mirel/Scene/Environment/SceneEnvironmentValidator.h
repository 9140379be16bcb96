#pragma once

#include <string_view>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::scene {

// The rules every stored or requested environment meets. Any broken rule, a nested validator's
// included, throws the one "The scene environment settings are invalid." failure.
class SceneEnvironmentValidator {
public:
    static constexpr std::size_t kMaximumPresetIDCharacters = 240;
    static constexpr std::size_t kMaximumPresetIDBytes = 1024;
    static constexpr double kMaximumReflectionProbeIntensity = 2000;

    // Not empty, at most 240 characters and 1024 UTF-8 bytes, no "/" or "\", no control or format
    // character.
    static bool isSupportedPresetID(std::string_view presetID);
    // Returns the settings unchanged; nothing is clamped. Every source is checked whatever the
    // mode.
    static SceneEnvironmentSettings validated(const SceneEnvironmentSettings& settings);

    static SceneDomainFailure invalidSettingsFailure();
    // The failure of a stored environment that cannot be read or written over.
    static SceneDomainFailure malformedFailure();
};

}  // namespace mirel::scene
