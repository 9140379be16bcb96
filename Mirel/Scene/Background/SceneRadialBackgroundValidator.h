#pragma once

#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"

namespace mirel::scene {

// Decides whether radial gradient settings may be stored. Stateless; any thread.
class SceneRadialBackgroundValidator {
public:
    // Returns the settings unchanged, or throws the SceneDomainFailure of the first broken rule.
    static SceneRadialBackgroundSettings validated(const SceneRadialBackgroundSettings& settings);
};

}  // namespace mirel::scene
