#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"

#include <optional>

#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

namespace {

using Code = ProjectOperationFailure::Code;

// Opens the project at `expectedRevision`; a cancellation noticed here or by the repository is
// the shared cancelled failure.
OpenLibraryProjectResult openAt(LibraryProjectOpening& repository, const std::string& projectID,
                                std::int64_t expectedRevision, const std::stop_token& stop) {
    try {
        support::throwIfCancelled(stop);
        return repository.openLibraryProject(OpenLibraryProjectRequest{projectID, expectedRevision},
                                             stop);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace

RefreshOpenProjectUseCase::RefreshOpenProjectUseCase(LibraryProjectOpening& repository)
    : repository_(repository) {}

ProjectOperationFailure RefreshOpenProjectUseCase::keptChangingFailure(
    std::int64_t currentRevision) {
    return ProjectOperationFailure(Code::revisionConflict,
                                   "The project kept changing while Mirel refreshed it.",
                                   /*retryable=*/true, /*projectUnchanged=*/true, currentRevision,
                                   "Wait for the Agent turn to finish, then retry.");
}

ProjectOperationFailure RefreshOpenProjectUseCase::otherProjectFailure() {
    return ProjectOperationFailure(Code::projectNotFound,
                                   "The refreshed content belongs to another project.",
                                   /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                                   "Close and reopen the intended project.");
}

RefreshOpenProjectResult RefreshOpenProjectUseCase::execute(
    const RefreshOpenProjectRequest& request, std::stop_token stop) const {
    const SceneDocument& known = request.knownDocument;
    ProjectRequestValidator::validateProjectID(known.projectID);
    ProjectRequestValidator::validateExpectedRevision(known.revision);

    // A write that lands between the change notification and the read shows up as a revision
    // conflict carrying the stored revision: read again at that revision, a few times.
    std::int64_t expectedRevision = known.revision;
    std::optional<OpenLibraryProjectResult> opened;
    for (int attempt = 0; !opened; ++attempt) {
        try {
            opened = openAt(repository_, known.projectID, expectedRevision, stop);
        } catch (const ProjectOperationFailure& failure) {
            if (failure.code != Code::revisionConflict || !failure.currentRevision) {
                throw;
            }
            if (attempt == kMaximumConflictRetries) {
                throw keptChangingFailure(*failure.currentRevision);
            }
            expectedRevision = *failure.currentRevision;
        }
    }

    const SceneDocument& stored = opened->document;
    if (stored.projectID != known.projectID) {
        throw otherProjectFailure();
    }
    // A file another program rewrote without a new revision (a text editor, a command that
    // wrote project.json itself) is a change all the same: what is on disk is the project.
    RefreshOpenProjectResult result;
    result.projectID = stored.projectID;
    result.previousRevision = known.revision;
    result.revision = stored.revision;
    result.changed = stored.revision > known.revision || !(stored == known);
    result.project = std::move(*opened);
    return result;
}

}  // namespace mirel::scene
