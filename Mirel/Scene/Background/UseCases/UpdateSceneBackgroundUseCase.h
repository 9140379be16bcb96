#pragma once

#include <stop_token>

#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundRequest.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneGradientPresetCatalogValidating;
class ProjectOperationFailure;

// Replaces a project's whole background with validated settings as one receipted transaction
// ("mirel.scene.background.update"), refusing a gradient preset the application does not have.
class UpdateSceneBackgroundUseCase {
public:
    UpdateSceneBackgroundUseCase(SceneMutationIntentTransacting& transactor,
                                 const SceneGradientPresetCatalogValidating& gradientCatalog);

    // Throws ProjectOperationFailure.
    UpdateSceneBackgroundResult execute(const UpdateSceneBackgroundRequest& request,
                                        std::stop_token stop = {}) const;

    // "invalid_background", "The requested background gradient preset is not installed."
    static ProjectOperationFailure unknownGradientPresetFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneGradientPresetCatalogValidating& gradientCatalog_;
};

}  // namespace mirel::scene
