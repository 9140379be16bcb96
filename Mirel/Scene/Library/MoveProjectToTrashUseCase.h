#pragma once

#include <stop_token>

#include "Mirel/Scene/Project/MoveProjectToTrashRequest.h"
#include "Mirel/Scene/Project/ProjectDeletionResult.h"

namespace mirel::scene {

class ProjectMovingToTrash;
class ProjectOperationFailure;
class ProjectUsageChecking;

// Moves a library project to the trash, refusing a project that a workspace window has open.
class MoveProjectToTrashUseCase {
public:
    MoveProjectToTrashUseCase(ProjectMovingToTrash& repository, ProjectUsageChecking& projectUsage);

    // Blocking; throws ProjectOperationFailure. A cancellation noticed before the repository is
    // asked throws support::OperationCancelled itself; one reported by the repository is the shared
    // cancelled failure.
    ProjectDeletionResult execute(const MoveProjectToTrashRequest& request,
                                  std::stop_token stop) const;

    // "project_in_use" "The project is open in a workspace window.", retryable.
    static ProjectOperationFailure projectInUseFailure();

private:
    ProjectMovingToTrash& repository_;
    ProjectUsageChecking& projectUsage_;
};

}  // namespace mirel::scene
