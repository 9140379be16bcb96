#pragma once

#include <cstdint>
#include <stop_token>
#include <string>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;

// A new timeline length in seconds.
struct UpdateTimelineDurationRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    SceneOperationAuthor author = SceneOperationAuthor::human;
    double duration = 0;
};

// Sets the timeline's length; the timeline must still hold every clip.
class UpdateTimelineDurationUseCase {
public:
    explicit UpdateTimelineDurationUseCase(SceneMutationIntentTransacting& transactor)
        : transactor_(transactor) {}

    // Blocking; throws ProjectOperationFailure.
    CameraAnimationMutationResult execute(const UpdateTimelineDurationRequest& request,
                                          std::stop_token stop) const;

private:
    SceneMutationIntentTransacting& transactor_;
};

}  // namespace mirel::scene
