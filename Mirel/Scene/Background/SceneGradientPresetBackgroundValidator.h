#pragma once

#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"

namespace mirel::scene {

// Checks the form of a gradient preset choice (not whether the preset is built in). Stateless.
class SceneGradientPresetBackgroundValidator {
public:
    // Returns the settings unchanged (the identifier is not trimmed), or throws the one
    // "invalid_background" SceneDomainFailure when the identifier is blank after trimming white
    // space, longer than 256 UTF-8 bytes, or holds a control or format character.
    static SceneGradientPresetBackgroundSettings validated(
        const SceneGradientPresetBackgroundSettings& settings);
};

}  // namespace mirel::scene
