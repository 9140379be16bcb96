/*
 * Takes the shared side of a project's lock file and turns a file operation failure into a null
 * result, while a cancellation passes through to the caller.
 */
#include "Mirel/Repository/Library/ProjectLibrarySnapshotLock.h"

#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::repository {

std::unique_ptr<ProjectLibrarySnapshotLock> ProjectLibrarySnapshotLock::acquire(
    const std::filesystem::path& lockFile, std::stop_token stop) {
    support::FileLockOptions options;
    // A project without a lock file therefore yields null.
    options.createIfMissing = false;
    try {
        return std::make_unique<ProjectLibrarySnapshotLock>(support::FileLock::acquire(
            lockFile, support::FileLockMode::shared, std::move(stop), options));
    } catch (const support::FileOperationFailure&) {
        return nullptr;
    }
}

}  // namespace mirel::repository
