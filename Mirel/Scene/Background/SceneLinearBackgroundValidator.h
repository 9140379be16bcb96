#pragma once

#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"

namespace mirel::scene {

// Decides whether linear gradient settings may be stored. Stateless; any thread.
class SceneLinearBackgroundValidator {
public:
    // Returns the settings unchanged, or throws the SceneDomainFailure of the first broken rule:
    // colours within 0...1, points inside the canvas, distinct endpoints.
    static SceneLinearBackgroundSettings validated(const SceneLinearBackgroundSettings& settings);
};

}  // namespace mirel::scene
