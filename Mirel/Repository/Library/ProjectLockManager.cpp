#include "Mirel/Repository/Library/ProjectLockManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Repository/MediaImport/OrphanedMediaStagingCleaning.h"
#include "Mirel/Repository/Transactions/ProjectMutationPreparing.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"

namespace mirel::repository {

namespace fs = std::filesystem;

ProjectLockManager::ProjectLockManager(const ProjectLibraryLayout& layout,
                                       ProjectMutationPreparing* preparation,
                                       OrphanedMediaStagingCleaning* stagingCleaner)
    : layout_(layout), preparation_(preparation), stagingCleaner_(stagingCleaner) {}

void ProjectLockManager::prepareMutationLockDirectory(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw RepositoryFailures::projectLockUnavailable();
        }
        int injected = support::FileOperationFaultInjector::consult(
            support::FileOperationStep::createDirectory);
        if (injected != 0) {
            throw support::FileOperationFailure(support::FileOperationStep::createDirectory, folder,
                                                injected);
        }
        // Without parents: a library root that does not exist makes every lock fail.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            throw support::FileOperationFailure(support::FileOperationStep::createDirectory, folder,
                                                errno);
        }
        if (::lstat(folder.c_str(), &status) != 0) {
            throw RepositoryFailures::projectLockUnavailable();
        }
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        throw RepositoryFailures::projectLockUnavailable();
    }
}

support::FileLock ProjectLockManager::lockProject(std::string_view projectID,
                                                  std::stop_token stop) const {
    scene::ProjectRequestValidator::validateProjectID(projectID);
    prepareMutationLockDirectory(layout_.projectLocksDirectory());
    try {
        return support::FileLock::acquireExclusive(layout_.projectLockFile(projectID), stop);
    } catch (const support::FileOperationFailure&) {
        throw RepositoryFailures::projectLockUnavailable();
    }
}

support::FileLock ProjectLockManager::lockProjectForMutation(std::string_view projectID,
                                                             std::stop_token stop) const {
    support::FileLock lock = lockProject(projectID, stop);
    if (preparation_ != nullptr) {
        preparation_->recoverPreparedSceneMutationIfNeeded(std::string(projectID), stop);
    }
    const fs::path package = layout_.packageURL(projectID);
    // Only a real package folder can hold staging files; anything else at the path is left to the
    // operation, whose own checks refuse it with its own failure.
    struct stat status {};
    if (stagingCleaner_ != nullptr && ::lstat(package.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        stagingCleaner_->cleanupOrphanedStaging(package);
    }
    return lock;
}

void ProjectLockManager::withProjectAdvisoryLock(std::string_view projectID, std::stop_token stop,
                                                 const std::function<void()>& operation) const {
    support::FileLock lock = lockProject(projectID, stop);
    operation();
}

void ProjectLockManager::withProjectMutationLock(std::string_view projectID, std::stop_token stop,
                                                 const std::function<void()>& operation) const {
    support::FileLock lock = lockProjectForMutation(projectID, stop);
    operation();
}

support::FileLock ProjectLockManager::lockRequest(std::string_view requestID,
                                                  std::stop_token stop) const {
    const fs::path folder =
        RequestStorage::requestDirectory(layout_, ProjectLibraryLayout::kRequestLocksFolder);
    try {
        return support::FileLock::acquireExclusive(
            folder / RequestStorage::requestFileName(requestID, ".lock"), stop);
    } catch (const support::FileOperationFailure&) {
        throw RepositoryFailures::requestLockUnavailable();
    }
}

void ProjectLockManager::withRequestLock(std::string_view requestID, std::stop_token stop,
                                         const std::function<void()>& operation) const {
    support::FileLock lock = lockRequest(requestID, stop);
    operation();
}

}  // namespace mirel::repository
