#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>

#include "Mirel/Support/FileLock.h"

namespace mirel::repository {

// A shared advisory lock on a project's mutation lock file: while it is held no scene transaction
// of the project (in any process) can replace the project's files, and it is granted only once a
// running transaction has ended. Released when the object is destroyed.
class ProjectLibrarySnapshotLock {
public:
    // Opens the existing lock file read-only without following a final symbolic link (it is never
    // created), requires a regular file of the effective user, and waits for the shared lock.
    // Nothing when any of that fails; OperationCancelled when `stop` fires while waiting.
    static std::unique_ptr<ProjectLibrarySnapshotLock> acquire(
        const std::filesystem::path& lockFile, std::stop_token stop = {});

    explicit ProjectLibrarySnapshotLock(support::FileLock lock) : lock_(std::move(lock)) {}

private:
    support::FileLock lock_;
};

}  // namespace mirel::repository
