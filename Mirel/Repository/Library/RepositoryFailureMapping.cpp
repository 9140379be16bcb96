#include "Mirel/Repository/Library/RepositoryFailureMapping.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Project/OwnProjectFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::repository::RepositoryFailureMapping {

namespace {

using scene::ProjectOperationFailure;

bool isPermissionError(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM;
}

// Whether a file operation's step changes the disk.
bool isStepThatWrites(support::FileOperationStep step) {
    switch (step) {
        case support::FileOperationStep::write:
        case support::FileOperationStep::fsync:
        case support::FileOperationStep::close:
        case support::FileOperationStep::rename:
        case support::FileOperationStep::fsyncDirectory:
        case support::FileOperationStep::createDirectory:
        case support::FileOperationStep::setPermissions:
        case support::FileOperationStep::remove:
            return true;
        case support::FileOperationStep::open:
        case support::FileOperationStep::read:
        case support::FileOperationStep::lock:
        case support::FileOperationStep::inspect:
            return false;
    }
    return false;
}

// A copy of the file operation failure behind `error`, when it is one.
std::optional<support::FileOperationFailure> fileOperationFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const support::FileOperationFailure& failure) {
        return failure;
    } catch (...) {
        return std::nullopt;
    }
}

// A refusal of access (or a read-only file system) that came from changing the disk: a step that
// writes, or an open of a file that does not exist yet (one being created). Opens and reads of
// existing files, and errors that name no step, are refusals to read.
bool isWriteRefusalOf(std::exception_ptr error, int errorNumber) {
    if (errorNumber == EROFS) {
        return true;
    }
    if (!isPermissionError(errorNumber)) {
        return false;
    }
    const std::optional<support::FileOperationFailure> failure = fileOperationFailure(error);
    if (!failure) {
        return false;
    }
    if (failure->step() == support::FileOperationStep::open) {
        std::error_code missing;
        return !failure->path().empty() &&
               !std::filesystem::exists(std::filesystem::symlink_status(failure->path(), missing));
    }
    return isStepThatWrites(failure->step());
}

bool isNoSpaceError(int errorNumber) {
    return errorNumber == ENOSPC || errorNumber == EDQUOT;
}

// The folder a failed file operation worked in: the folder itself, or the file's folder.
std::filesystem::path failedFolder(const std::exception_ptr& error) {
    const std::optional<support::FileOperationFailure> failure = fileOperationFailure(error);
    if (!failure || failure->path().empty()) {
        return {};
    }
    std::error_code ignored;
    std::filesystem::path folder =
        std::filesystem::is_directory(std::filesystem::symlink_status(failure->path(), ignored))
            ? failure->path()
            : failure->path().parent_path();
    // A folder inside a project package (its receipts, its history, its assets) is named by the
    // package, the folder the user knows.
    std::filesystem::path prefix;
    std::filesystem::path package;
    for (const std::filesystem::path& part : folder) {
        prefix /= part;
        if (part.extension() == ProjectLibraryLayout::kPackageExtension) {
            package = prefix;
        }
    }
    return package.empty() ? folder : package;
}

bool isMissingFileError(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
}

// A file error of a step that changes the disk, or one that only a write reports (no room, a
// quota, a read-only file system): the library could not be updated rather than read.
bool isUpdateFailure(std::exception_ptr error, int errorNumber) {
    if (errorNumber == ENOSPC || errorNumber == EDQUOT || errorNumber == EROFS ||
        errorNumber == EFBIG) {
        return true;
    }
    const std::optional<support::FileOperationFailure> failure = fileOperationFailure(error);
    return failure && isStepThatWrites(failure->step());
}

}  // namespace

int fileErrorNumber(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const support::FileOperationFailure& failure) {
        return failure.errorNumber();
    } catch (const support::SafeFileReadFailure& failure) {
        if (failure.errorNumber() != 0) {
            return failure.errorNumber();
        }
        return failure.reason() == support::SafeFileReadFailureReason::notFound ? ENOENT : 0;
    } catch (const std::system_error& failure) {
        if (failure.code().category() == std::generic_category() ||
            failure.code().category() == std::system_category()) {
            return failure.code().value();
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

bool isNoSpaceLeft(std::exception_ptr error) {
    return isNoSpaceError(fileErrorNumber(error));
}

std::optional<ProjectOperationFailure> noSpaceFailure(std::exception_ptr error) {
    if (!isNoSpaceLeft(error)) {
        return std::nullopt;
    }
    return RepositoryFailures::noSpaceLeft(failedFolder(error));
}

bool isWriteRefusal(std::exception_ptr error) {
    return isWriteRefusalOf(error, fileErrorNumber(error));
}

ProjectOperationFailure mappedFailure(std::exception_ptr error) {
    if (auto common = scene::ownProjectFailure(error)) {
        return *common;
    }
    if (auto full = noSpaceFailure(error)) {
        return *full;
    }
    const int errorNumber = fileErrorNumber(error);
    if (isWriteRefusalOf(error, errorNumber)) {
        return RepositoryFailures::projectReadOnly();
    }
    if (isPermissionError(errorNumber)) {
        return RepositoryFailures::permissionDenied();
    }
    return RepositoryFailures::libraryUnavailable();
}

ProjectOperationFailure mappedOpeningFailure(std::exception_ptr error) {
    if (auto common = scene::ownProjectFailure(error)) {
        return *common;
    }
    if (auto full = noSpaceFailure(error)) {
        return *full;
    }
    const int errorNumber = fileErrorNumber(error);
    if (isMissingFileError(errorNumber)) {
        return RepositoryFailures::openProjectNotFound();
    }
    if (isWriteRefusalOf(error, errorNumber)) {
        return RepositoryFailures::openWritePermissionDenied();
    }
    if (isPermissionError(errorNumber)) {
        return RepositoryFailures::openPermissionDenied();
    }
    // Opening writes too (recovery of an interrupted transaction, migrations).
    if (isUpdateFailure(error, errorNumber)) {
        return RepositoryFailures::libraryUnavailable();
    }
    return RepositoryFailures::openLibraryUnavailable();
}

}  // namespace mirel::repository::RepositoryFailureMapping
