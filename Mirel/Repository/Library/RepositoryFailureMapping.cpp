#include "Mirel/Repository/Library/RepositoryFailureMapping.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::repository::RepositoryFailureMapping {

namespace {

using scene::ProjectOperationFailure;

// The failures that need no file-error decision, or nothing.
std::optional<ProjectOperationFailure> mappedCommon(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ProjectOperationFailure& failure) {
        return failure;
    } catch (const scene::SceneDomainFailure& failure) {
        return ProjectOperationFailure(failure);
    } catch (const support::OperationCancelled&) {
        return scene::ProjectRequestValidator::cancelledFailure();
    } catch (...) {
        return std::nullopt;
    }
}

bool isPermissionError(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM;
}

bool isMissingFileError(int errorNumber) {
    return errorNumber == ENOENT || errorNumber == ENOTDIR;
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

ProjectOperationFailure mappedFailure(std::exception_ptr error) {
    if (auto common = mappedCommon(error)) {
        return *common;
    }
    if (isPermissionError(fileErrorNumber(error))) {
        return RepositoryFailures::permissionDenied();
    }
    return RepositoryFailures::libraryUnavailable();
}

ProjectOperationFailure mappedOpeningFailure(std::exception_ptr error) {
    if (auto common = mappedCommon(error)) {
        return *common;
    }
    const int errorNumber = fileErrorNumber(error);
    if (isMissingFileError(errorNumber)) {
        return RepositoryFailures::openProjectNotFound();
    }
    if (isPermissionError(errorNumber)) {
        return RepositoryFailures::openPermissionDenied();
    }
    return RepositoryFailures::openLibraryUnavailable();
}

}  // namespace mirel::repository::RepositoryFailureMapping
