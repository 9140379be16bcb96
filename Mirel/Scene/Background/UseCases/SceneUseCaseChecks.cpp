/*
 * Gives scene use cases shared precondition checks and one way to report errors. A stop seen on
 * the token and a cancellation thrown from deeper code both end as the same cancelled failure, so
 * callers needn't tell them apart.
 */
#include "Mirel/Scene/Background/UseCases/SceneUseCaseChecks.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene::SceneUseCaseChecks {

void validateRequestIdentity(std::string_view projectID, std::int64_t expectedRevision,
                             std::string_view requestID) {
    ProjectRequestValidator::validateProjectID(projectID);
    // Revision 0 is accepted; only negative values are refused. Whether the revision is current is
    // not checked here.
    if (expectedRevision < 0) {
        throw ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict,
                                      "The selected project revision is invalid.", true, true,
                                      std::nullopt,
                                      "Reload the Dashboard and choose the project again.");
    }
    ProjectRequestValidator::validateRequestID(requestID);
}

void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

void mappingFailures(const std::function<void()>& body) {
    try {
        body();
    } catch (const SceneDomainFailure& failure) {
        throw ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::scene::SceneUseCaseChecks
