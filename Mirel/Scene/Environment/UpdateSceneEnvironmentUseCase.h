#pragma once

#include <stop_token>

#include "Mirel/Scene/Environment/UpdateSceneEnvironmentRequest.h"
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneEnvironmentPresetValidating;
class SceneGradientPresetCatalogValidating;
class ProjectOperationFailure;

// The one path by which a project's lighting environment changes: checks the request and that the
// active source is installed, then commits one `setEnvironment` ("mirel.scene.environment.update")
// and answers with the environment the committed document holds.
class UpdateSceneEnvironmentUseCase {
public:
    UpdateSceneEnvironmentUseCase(SceneMutationIntentTransacting& transactor,
                                  const SceneEnvironmentPresetValidating& catalogValidator,
                                  const SceneGradientPresetCatalogValidating& gradientCatalog);

    // Throws ProjectOperationFailure.
    UpdateSceneEnvironmentResult execute(const UpdateSceneEnvironmentRequest& request,
                                         std::stop_token stop = {}) const;

    // "invalid_environment", "The requested environment gradient preset is not installed."
    static const ProjectOperationFailure& unknownGradientPresetFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneEnvironmentPresetValidating& catalogValidator_;
    const SceneGradientPresetCatalogValidating& gradientCatalog_;
};

}  // namespace mirel::scene
