/*
 * Validates a request to open a project and forwards the validated copy, with the stop token, to a
 * repository that must outlive the use case.
 */
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"

#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

OpenLibraryProjectUseCase::OpenLibraryProjectUseCase(LibraryProjectOpening& repository)
    : repository_(repository) {}

OpenLibraryProjectResult OpenLibraryProjectUseCase::execute(
    const OpenLibraryProjectRequest& request, std::stop_token stop) const {
    const OpenLibraryProjectRequest validated = ProjectRequestValidator::validated(request);
    try {
        // Inside the try so that a stop requested beforehand is translated like one from the
        // repository. Validation runs outside it, so its failures pass through untouched.
        support::throwIfCancelled(stop);
        return repository_.openLibraryProject(validated, stop);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::scene
