#pragma once

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::scene {

// Decides whether a whole background record may be stored: every sub-setting whatever the mode,
// and each media slot holding only its own kind of media. Stateless; any thread.
class SceneBackgroundValidator {
public:
    // Returns the settings unchanged, or throws the SceneDomainFailure of the first broken rule;
    // the failures of the sub-validators pass through unchanged.
    static SceneBackgroundSettings validated(const SceneBackgroundSettings& settings);
    // The media slot rules alone: each present slot passes the media validator and holds an
    // imported image (image), a desktop snapshot image (desktopImage) or an imported video (video).
    static void validateMediaSlots(const SceneBackgroundSettings& settings);
};

}  // namespace mirel::scene
