/*
 * Sorts a captured exception into a project failure by rethrowing it and letting the handlers
 * match its type.
 */
#include "Mirel/Scene/Project/OwnProjectFailure.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

std::optional<ProjectOperationFailure> ownProjectFailure(std::exception_ptr error) {
    if (!error) {
        // Must come first, because rethrowing a null exception_ptr is undefined behaviour.
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    } catch (const SceneDomainFailure& failure) {
        return ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        return ProjectRequestValidator::cancelledFailure();
    } catch (...) {
        // The unknown error is swallowed here, so the caller still has to handle the original
        // pointer.
        return std::nullopt;
    }
}

}  // namespace mirel::scene
