#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Project/SceneCameraAnimationEndpointUpdate.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// New camera states for one or two clip ends of one camera.
struct UpdateCameraAnimationEndpointsRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    std::vector<SceneCameraAnimationEndpointUpdate> updates;
};

// Replaces the start and/or end camera state of clips of one camera in one transaction.
class UpdateCameraAnimationEndpointsUseCase {
public:
    explicit UpdateCameraAnimationEndpointsUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const UpdateCameraAnimationEndpointsRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
