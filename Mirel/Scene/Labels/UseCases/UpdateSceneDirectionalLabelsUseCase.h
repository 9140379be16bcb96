#pragma once

#include <stop_token>

#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsRequest.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsResult.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class SceneDirectionalLabelFontValidating;
class ProjectOperationFailure;

// Replaces, clears or re-places a project's directional labels as one receipted transaction,
// refusing label sets whose fonts this machine lacks. Answers with the committed label set.
class UpdateSceneDirectionalLabelsUseCase {
public:
    UpdateSceneDirectionalLabelsUseCase(SceneMutationIntentTransacting& transactor,
                                        const SceneDirectionalLabelFontValidating& fontValidator);

    // Throws ProjectOperationFailure.
    UpdateSceneDirectionalLabelsResult execute(const UpdateSceneDirectionalLabelsRequest& request,
                                               std::stop_token stop = {}) const;

    // "invalid_directional_labels", "The requested directional-label font is not installed."
    static ProjectOperationFailure fontNotInstalledFailure();

private:
    SceneMutationIntentTransacting& transactor_;
    const SceneDirectionalLabelFontValidating& fontValidator_;
};

}  // namespace mirel::scene
