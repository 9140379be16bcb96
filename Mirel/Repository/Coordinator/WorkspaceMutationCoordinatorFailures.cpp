/*
 * Builds the coordinator's failures from fixed texts, so a caller picks a case and never its code,
 * flags or recovery advice. Two private helpers set those for a whole group: one for requests
 * refused over ownership, one for trouble found once the repository has answered. The history
 * function instead sorts a caught exception by rethrowing it.
 */
#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinatorFailures.h"

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::repository::WorkspaceMutationCoordinatorFailures {

namespace {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

constexpr const char* kReopenIntendedProject = "Reopen the intended project.";
constexpr const char* kCloseAndReopen = "Close and reopen the project.";

ProjectOperationFailure ownership(const char* message) {
    return ProjectOperationFailure(Code::projectNotFound, message, false, true, std::nullopt,
                                   kReopenIntendedProject);
}

// Clears the flag that ownership sets, because the project may already have been written; the
// advice is therefore to reopen it and load what is stored.
ProjectOperationFailure afterCommit(const char* message) {
    return ProjectOperationFailure(Code::internalError, message, false, false, std::nullopt,
                                   kCloseAndReopen);
}

}  // namespace

ProjectOperationFailure sceneIntentOwnership() {
    return ownership("The scene intent does not belong to this workspace.");
}

ProjectOperationFailure mediaImportOwnership() {
    return ownership("The media import does not belong to this workspace.");
}

ProjectOperationFailure audioImportOwnership() {
    return ownership("The audio import does not belong to this workspace.");
}

ProjectOperationFailure historyRestoreOwnership() {
    return ownership("The history request does not belong to this workspace.");
}

ProjectOperationFailure externalChangeOwnership() {
    return ownership("The external change belongs to another project.");
}

ProjectOperationFailure unrelatedSceneIntent() {
    return afterCommit("The repository returned an unrelated scene intent.");
}

ProjectOperationFailure unrelatedMediaImport() {
    return afterCommit("The repository returned an unrelated media import.");
}

ProjectOperationFailure unrelatedAudioImport() {
    return afterCommit("The repository returned an unrelated audio import.");
}

ProjectOperationFailure unrelatedHistoryRestore() {
    return afterCommit("The repository returned an unrelated history restore.");
}

ProjectOperationFailure installationFailed() {
    return afterCommit("The committed project state could not be installed.");
}

ProjectOperationFailure historyMaintenanceFailure(const std::exception_ptr& error) {
    try {
        // Rethrowing lets the handlers below select by type. The pointer must hold an exception,
        // as rethrowing a null one is undefined.
        std::rethrow_exception(error);
    } catch (const ProjectOperationFailure& failure) {
        // Returned by value, so the result keeps its own code and advice and does not depend on
        // the exception's lifetime.
        return failure;
    } catch (const scene::SceneDomainFailure& failure) {
        return ProjectOperationFailure(failure);
    } catch (...) {
        // The original error's text is dropped here. Unlike the failures above, this one is marked
        // retryable.
        return ProjectOperationFailure(Code::internalError,
                                       "Mirel could not retain project History.", true, false,
                                       std::nullopt, "Continue editing or reopen the project.");
    }
}

}  // namespace mirel::repository::WorkspaceMutationCoordinatorFailures
