/*
 * Puts checks in front of the repository's move to the trash. The request is validated first, then
 * cancellation and project usage are checked, and only a request that passes reaches the
 * repository. The use case holds references to both collaborators, so they must outlive it.
 */
#include "Mirel/Scene/Library/MoveProjectToTrashUseCase.h"

#include "Mirel/Scene/Library/ProjectMovingToTrash.h"
#include "Mirel/Scene/Library/ProjectUsageChecking.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

MoveProjectToTrashUseCase::MoveProjectToTrashUseCase(ProjectMovingToTrash& repository,
                                                     ProjectUsageChecking& projectUsage)
    : repository_(repository), projectUsage_(projectUsage) {}

ProjectOperationFailure MoveProjectToTrashUseCase::projectInUseFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::projectInUse,
                                   "The project is open in a workspace window.",
                                   /*retryable=*/true, /*projectUnchanged=*/true, std::nullopt,
                                   "Close the project window, then try again.");
}

ProjectDeletionResult MoveProjectToTrashUseCase::execute(const MoveProjectToTrashRequest& request,
                                                         std::stop_token stop) const {
    const MoveProjectToTrashRequest validated = ProjectRequestValidator::validated(request);
    support::throwIfCancelled(stop);
    // Asked with the validated identifier; a project in use ends here, before the repository is
    // called.
    if (projectUsage_.isProjectInUse(validated.projectID)) {
        throw projectInUseFailure();
    }
    // The try covers the repository call alone. Moving the earlier cancellation check inside it
    // would change the exception type that callers get.
    try {
        return repository_.moveProjectToTrash(validated, stop);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::scene
