#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsResult.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

struct UpdateSceneDirectionalLabelAnimationEndpointsRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::vector<SceneDirectionalLabelAnimationEndpointUpdate> updates;
};

// Moves the label position stored at one or two ends of camera clips of one camera, as one
// receipted transaction ("mirel.scene.label_animation.update_endpoints").
class UpdateSceneDirectionalLabelAnimationEndpointsUseCase {
public:
    explicit UpdateSceneDirectionalLabelAnimationEndpointsUseCase(
        SceneMutationIntentTransacting& transactor);

    // Throws ProjectOperationFailure.
    UpdateSceneDirectionalLabelAnimationEndpointsResult execute(
        const UpdateSceneDirectionalLabelAnimationEndpointsRequest& request,
        std::stop_token stop = {}) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
