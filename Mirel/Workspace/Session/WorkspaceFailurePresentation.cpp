#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"

namespace mirel::workspace {

std::optional<scene::ProjectOperationFailure> presentedProjectFailure(
    const std::exception_ptr& failure, const scene::ProjectOperationFailure& fallback) {
    return support::presentedFailure<scene::ProjectOperationFailure, scene::SceneDomainFailure>(
        failure, fallback, [](const scene::SceneDomainFailure& domain) {
            return scene::ProjectOperationFailure(domain);
        });
}

std::exception_ptr cancellationAsFailure(std::exception_ptr failure) {
    if (support::isOperationCancelled(failure))
        return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
    return failure;
}

}  // namespace mirel::workspace
