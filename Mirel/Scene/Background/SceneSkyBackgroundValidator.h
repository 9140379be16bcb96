#pragma once

#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"

namespace mirel::scene {

// Decides whether procedural sky settings may be stored. Stateless; any thread.
class SceneSkyBackgroundValidator {
public:
    // Returns the settings unchanged, or throws the SceneDomainFailure naming the first value
    // outside its range (checked in field order).
    static SceneSkyBackgroundSettings validated(const SceneSkyBackgroundSettings& settings);
};

}  // namespace mirel::scene
