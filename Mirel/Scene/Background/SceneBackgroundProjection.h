#pragma once

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"

namespace mirel::scene {

struct SceneDocument;

// The typed window onto the background inside the document's environment tree. Reads the current
// form (the "background" object) or, without it, the older keys "backgroundColor",
// "transparentBackground" and "backgroundGradient"; writes the current form and keeps the older
// keys in step for readers that only know them. Every key it does not own is kept. Stateless.
class SceneBackgroundProjection {
public:
    // The document's background, validated. Throws SceneDomainFailure ("invalid_background") when
    // the stored background cannot be read, or the validator's failure.
    static SceneBackgroundSettings settings(const SceneDocument& document);
    // A copy of the document whose environment holds the settings. Does not validate them.
    // Throws SceneDomainFailure when the environment or its "background" is not an object.
    static SceneDocument applying(const SceneBackgroundSettings& settings,
                                  const SceneDocument& document);
};

}  // namespace mirel::scene
