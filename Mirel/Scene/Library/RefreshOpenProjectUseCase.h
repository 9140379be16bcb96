#pragma once

#include <stop_token>

#include "Mirel/Scene/Library/RefreshOpenProjectRequest.h"
#include "Mirel/Scene/Library/RefreshOpenProjectResult.h"

namespace mirel::scene {

class LibraryProjectOpening;
class ProjectOperationFailure;

// Reads an open project again from the library after something outside the workspace wrote its
// package, and tells whether the stored project differs from the document the workspace holds:
// a newer revision, or a file rewritten without a new revision. Only reads; never writes the
// package. Keeps no state between calls.
class RefreshOpenProjectUseCase {
public:
    // How many times an open that finds the revision moved on is repeated at the new revision.
    static constexpr int kMaximumConflictRetries = 3;

    explicit RefreshOpenProjectUseCase(LibraryProjectOpening& repository);

    // Blocking; throws ProjectOperationFailure. A cancellation, noticed here or reported by the
    // repository, is the shared cancelled failure.
    RefreshOpenProjectResult execute(const RefreshOpenProjectRequest& request,
                                     std::stop_token stop) const;

    // "revision_conflict", "The project kept changing while Mirel refreshed it."
    static ProjectOperationFailure keptChangingFailure(std::int64_t currentRevision);
    // "project_not_found", "The refreshed content belongs to another project."
    static ProjectOperationFailure otherProjectFailure();

private:
    LibraryProjectOpening& repository_;
};

}  // namespace mirel::scene
