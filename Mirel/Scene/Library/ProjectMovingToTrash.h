#pragma once

#include <stop_token>

#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"

namespace mirel::scene {

// Moves a validated library project to the trash under a receipt keyed by the request identifier.
class ProjectMovingToTrash {
public:
    virtual ~ProjectMovingToTrash() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual ProjectDeletionResult moveProjectToTrash(const MoveProjectToTrashRequest& request,
                                                     std::stop_token stop) = 0;
};

}  // namespace mirel::scene
