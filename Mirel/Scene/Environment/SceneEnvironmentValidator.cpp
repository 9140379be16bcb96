/*
 * Decides whether environment settings are acceptable and builds the two failures the environment
 * code reports. validated checks the preset ID and probe intensity itself, then hands each source
 * to its own validator. It returns a copy of its input, so callers may use it for the throw alone.
 */
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"

#include <cmath>

#include "Mirel/Scene/Background/SceneGradientPresetBackgroundValidator.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"

namespace mirel::scene {

bool SceneEnvironmentValidator::isSupportedPresetID(std::string_view presetID) {
    if (presetID.empty()) {
        return false;
    }
    // An empty count rejects the ID as well. Both limits must hold: 240 ASCII letters pass, and
    // 241 fail on the character count although they are far below 1024 bytes.
    const auto characters = SceneMediaTextRules::characterCount(presetID);
    return characters && *characters <= kMaximumPresetIDCharacters &&
           presetID.size() <= kMaximumPresetIDBytes &&
           presetID.find('/') == std::string_view::npos &&
           presetID.find('\\') == std::string_view::npos &&
           !SceneMediaTextRules::containsControlOrFormatCharacter(presetID);
}

SceneDomainFailure SceneEnvironmentValidator::invalidSettingsFailure() {
    return SceneDomainFailure(
        SceneDomainFailure::Code::invalidEnvironment, "The scene environment settings are invalid.",
        true, true, std::nullopt, "Choose a valid environment source and lighting settings.");
}

SceneDomainFailure SceneEnvironmentValidator::malformedFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidEnvironment,
                              "The stored scene environment is malformed.", false, true,
                              std::nullopt, "Reopen or re-import a valid Mirel project.");
}

SceneEnvironmentSettings SceneEnvironmentValidator::validated(
    const SceneEnvironmentSettings& settings) {
    // The bounds are inclusive: 0 and 2000 pass, 2000.5 fails. The isfinite test is needed for
    // NaN, which is neither below 0 nor above the maximum and would otherwise slip through.
    const double intensity = settings.reflectionProbeIntensity;
    if (!isSupportedPresetID(settings.presetID) || !std::isfinite(intensity) || intensity < 0 ||
        intensity > kMaximumReflectionProbeIntensity) {
        throw invalidSettingsFailure();
    }
    // The nested validators' own failures are not passed on.
    try {
        SceneLinearBackgroundValidator::validated(settings.linear);
        SceneGradientPresetBackgroundValidator::validated(settings.gradientPreset);
        if (settings.image) {
            SceneEnvironmentImageValidator::validated(*settings.image);
        }
    } catch (const SceneDomainFailure&) {
        // Only domain failures are replaced; an exception of another type passes through
        // unchanged.
        throw invalidSettingsFailure();
    }
    return settings;
}

}  // namespace mirel::scene
