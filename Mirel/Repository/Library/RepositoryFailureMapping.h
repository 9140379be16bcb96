#pragma once

#include <exception>
#include <optional>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// Turns whatever escapes a repository operation into the failure shown to the user, so that only
// ProjectOperationFailure values leave the repository.
namespace RepositoryFailureMapping {

// Project failures unchanged; scene domain failures converted; cancellation to the shared
// cancelled failure; no space left on the disk (or a spent quota) to the failure naming the folder;
// a refused write to the read-only permission_denied, a refused read to
// permission_denied; anything else to project_library_unavailable.
scene::ProjectOperationFailure mappedFailure(std::exception_ptr error);

// The mapping of opening: as above, except that a file that does not exist is project_not_found
// and the other two outcomes use the opening's own sentences (a refused write says that changing
// the project was not permitted), but for a file error of a step that writes (or no room, a
// quota), which keeps "could not update".
scene::ProjectOperationFailure mappedOpeningFailure(std::exception_ptr error);

// Whether the error is a file error of no space left on the disk or a spent quota.
bool isNoSpaceLeft(std::exception_ptr error);
// The failure naming the folder for such an error, none for any other.
std::optional<scene::ProjectOperationFailure> noSpaceFailure(std::exception_ptr error);

// Whether the error is a refused write: a read-only file system, or missing permission at a step
// that changes the disk or creates a file. A refusal to read is not one.
bool isWriteRefusal(std::exception_ptr error);

// The errno behind a file error of this code base or of the standard library, 0 when the error is
// not a file error.
int fileErrorNumber(std::exception_ptr error);

}  // namespace RepositoryFailureMapping

}  // namespace mirel::repository
