#include "Mirel/Repository/Library/ProjectLockManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Mirel/Repository/Library/AbandonedTemporaryFileRemover.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Library/RequestStorage.h"
#include "Mirel/Repository/MediaImport/OrphanedMediaStagingCleaning.h"
#include "Mirel/Repository/Transactions/ProjectMutationPreparing.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/DirectoryCreation.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationStep.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace fs = std::filesystem;

namespace {

// How often a mutation lock whose file was removed or replaced while recovery held it is taken
// again before the lock is reported unavailable: each retry needs the file replaced once more.
constexpr int kMaximumLostLockRetries = 16;

}  // namespace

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
        // Without parents: a library root that does not exist makes every lock fail.
        support::createDirectoryUnlessPresent(folder);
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
        support::FileLock lock =
            support::FileLock::acquireExclusive(layout_.projectLockFile(projectID), stop);
        return lock;
    } catch (const support::FileOperationFailure&) {
        throw RepositoryFailures::projectLockUnavailable();
    }
}

std::optional<support::FileLock> ProjectLockManager::lockProjectIfLockable(
    std::string_view projectID, std::stop_token stop) const {
    scene::ProjectRequestValidator::validateProjectID(projectID);
    try {
        prepareMutationLockDirectory(layout_.projectLocksDirectory());
    } catch (const scene::ProjectOperationFailure&) {
        return std::nullopt;
    } catch (const support::FileOperationFailure&) {
        return std::nullopt;
    }
    try {
        support::FileLock lock =
            support::FileLock::acquireExclusive(layout_.projectLockFile(projectID), stop);
        return lock;
    } catch (const support::FileOperationFailure& failure) {
        // Only a folder that cannot take a new file is the library's; an unsafe lock file (a
        // link, another user's, not a plain file) or a failing lock call refuses the project.
        const int error = failure.errorNumber();
        if (failure.step() == support::FileOperationStep::open &&
            (error == EROFS || error == EACCES || error == EPERM)) {
            return std::nullopt;
        }
        throw RepositoryFailures::projectLockUnavailable();
    }
}

bool ProjectLockManager::canHoldLockFiles(const fs::path& libraryRoot) {
    // Nothing is made: a library that holds no lock folder yet makes one at its first lock.
    const fs::path folder = ProjectLibraryLayout(libraryRoot).projectLocksDirectory();
    const auto writable = [](const fs::path& path) {
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    };
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        return errno == ENOENT && writable(libraryRoot);
    }
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && writable(folder);
}

bool ProjectLockManager::isPackageWritable(const fs::path& package) {
    const auto writable = [](const fs::path& folder) {
        return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
    };
    const fs::path journal = package / ".transactions" / "scene-v1";
    return writable(package) && writable(package / ".transactions") && writable(journal) &&
           writable(journal / "media-staging") && writable(package / "Assets") &&
           writable(package / "Assets" / "Backgrounds") && writable(package / "Assets" / "Audio") &&
           writable(package / ".history-retention");
}

support::FileLock ProjectLockManager::lockProjectForMutation(
    std::string_view projectID, std::stop_token stop, UnwritableRecovery unwritable,
    std::optional<std::int64_t>* recoveredFromRevision) const {
    std::optional<std::int64_t> advancedFrom;
    for (int attempt = 0;; ++attempt) {
        try {
            support::FileLock lock =
                lockProjectAndSettle(projectID, stop, unwritable, advancedFrom);
            if (recoveredFromRevision != nullptr) {
                *recoveredFromRevision = advancedFrom;
            }
            return lock;
        } catch (const LostProjectWrite&) {
            // The lock file was removed or replaced while recovery held it: whoever locked the
            // new file settles the journal, and the path is locked again to see what it did.
            if (attempt + 1 >= kMaximumLostLockRetries) {
                throw RepositoryFailures::projectLockUnavailable();
            }
        }
    }
}

support::FileLock ProjectLockManager::lockProjectAndSettle(
    std::string_view projectID, std::stop_token stop, UnwritableRecovery unwritable,
    std::optional<std::int64_t>& advancedFrom) const {
    support::FileLock lock;
    if (unwritable == UnwritableRecovery::deferred) {
        std::optional<support::FileLock> taken = lockProjectIfLockable(projectID, stop);
        if (!taken) {
            // Nothing can be written without the lock: the journal is only judged, as for a
            // package that cannot be written, and nothing is removed.
            if (preparation_ != nullptr) {
                preparation_->checkPreparedSceneMutation(std::string(projectID), stop);
            }
            return lock;
        }
        lock = std::move(*taken);
    } else {
        lock = lockProject(projectID, stop);
    }
    const fs::path package = layout_.packageURL(projectID);
    // Only a real package folder can hold temporary or staging files; anything else at the path is
    // left to the operation, whose own checks refuse it with its own failure.
    const auto isPackageFolder = [&package] {
        struct stat status {};
        return ::lstat(package.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    };
    // The lock proves that no write of this project is running, so the temporary files of one that
    // was killed go first; they may hold the room that recovery needs.
    if (isPackageFolder()) {
        AbandonedTemporaryFileRemover::removeAbandonedTemporaryFiles(package);
    }
    const bool deferred = unwritable == UnwritableRecovery::deferred && isPackageFolder() &&
                          !isPackageWritable(package);
    if (preparation_ != nullptr) {
        if (deferred) {
            // Nothing here can be written, so nothing is tried: the journal is only judged. An
            // inconsistent or unsafe one refuses the project as it would a writable one; an
            // interrupted transaction that can be settled waits for the next lock that can write,
            // and the project opens as it lies on disk.
            preparation_->checkPreparedSceneMutation(std::string(projectID), stop);
        } else {
            const std::optional<std::int64_t> settledFrom =
                preparation_->recoverPreparedSceneMutationIfNeeded(std::string(projectID), stop,
                                                                   lock);
            if (!advancedFrom) {
                advancedFrom = settledFrom;
            }
        }
    }
    // Staging files of a package that cannot be written cannot be removed either.
    if (stagingCleaner_ != nullptr && !deferred && isPackageFolder()) {
        stagingCleaner_->cleanupOrphanedStaging(package);
    }
    return lock;
}

void ProjectLockManager::withProjectAdvisoryLock(std::string_view projectID, std::stop_token stop,
                                                 const std::function<void()>& operation) const {
    support::FileLock lock = lockProject(projectID, stop);
    operation();
}

void ProjectLockManager::withProjectMutationLock(
    std::string_view projectID, std::stop_token stop, const std::function<void()>& operation,
    UnwritableRecovery unwritable, std::optional<std::int64_t>* recoveredFromRevision) const {
    support::FileLock lock =
        lockProjectForMutation(projectID, stop, unwritable, recoveredFromRevision);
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
