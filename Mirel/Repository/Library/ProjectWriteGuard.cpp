/*
 * Stops a project writer whose lock file or document was replaced in the meantime: each mismatch
 * is logged and thrown as LostProjectWrite. ProjectLockManager catches that exception when
 * recovery throws it, and takes the lock again.
 */
#include "Mirel/Repository/Library/ProjectWriteGuard.h"

#include <utility>

#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/Log.h"

namespace mirel::repository {

const char* LostProjectWrite::what() const noexcept {
    return "the project's lock or document changed hands before the write";
}

ProjectWriteGuard::ProjectWriteGuard(const support::FileLock& lock,
                                     const ProjectDocumentStore& documents, std::string projectID)
    : lock_(lock), documents_(documents), projectID_(std::move(projectID)) {}

bool ProjectWriteGuard::lockStillHeld() const {
    return lock_.stillNamesLockedFile();
}

void ProjectWriteGuard::checkLock() const {
    if (!lockStillHeld()) {
        support::log(
            support::LogLevel::warning, "repository",
            "a writer of " + projectID_ + " found its lock file replaced; it writes nothing");
        throw LostProjectWrite();
    }
}

void ProjectWriteGuard::check(const std::optional<ProjectDocumentFileStamp>& judged) const {
    // The lock goes first: once it is lost, another writer may hold the new file and change the
    // document right after its stamp was compared.
    checkLock();
    // An empty `judged` matches only an absent stamp, so a document that has appeared since counts
    // as replaced.
    if (documents_.documentFileStamp(projectID_) != judged) {
        support::log(
            support::LogLevel::warning, "repository",
            "a writer of " + projectID_ + " found its document replaced; it writes nothing");
        throw LostProjectWrite();
    }
}

}  // namespace mirel::repository
