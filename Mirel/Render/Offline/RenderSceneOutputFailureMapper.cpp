/*
 * Reduces an arbitrary exception to one project failure in stages. An error that already stands
 * for a project failure is returned first; otherwise the chain of nested exceptions is searched
 * for an error number that has a mapping, and the internal failure is what remains. An exception
 * behind a pointer can only be examined by rethrowing it, so the try blocks here inspect errors
 * and do not guard work. No state is kept between calls.
 */
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "Mirel/Render/Transactions/RenderExportFailure.h"
#include "Mirel/Render/Transactions/RenderOutputDestinationValidator.h"
#include "Mirel/Render/Transactions/RenderOutputTransaction.h"
#include "Mirel/Scene/Project/OwnProjectFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::render::RenderSceneOutputFailureMapper {
namespace {

using scene::ProjectOperationFailure;
// An error nested deeper than this is not examined: a disk-full error in seventeenth place ends as
// the internal failure.
constexpr std::size_t kLongestChain = 16;

// The errno an error carries, when it is one of the system's error numbers.
std::optional<int> errorNumber(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        const std::error_category& category = failure.code().category();
        // Only values of these categories may be compared with errno constants. A
        // std::ios_base::failure is a std::system_error too, and its usual code,
        // std::io_errc::stream, has the value 1, which would otherwise be taken for EPERM.
        if (category == std::generic_category() || category == std::system_category()) {
            return failure.code().value();
        }
    } catch (const support::FileOperationFailure& failure) {
        return failure.errorNumber();
    } catch (const support::SafeFileReadFailure& failure) {
        // Zero means that no error number was recorded, so the error counts as one without a
        // number.
        if (failure.errorNumber() != 0) {
            return failure.errorNumber();
        }
    } catch (...) {
        // Any other error carries no error number.
    }
    return std::nullopt;
}

// An empty result stands for both no number and a number without a mapping, so the search goes on
// to the next nested error: EIO wrapped around ENOSPC is reported as insufficient storage.
std::optional<ProjectOperationFailure> mapKnown(const std::exception_ptr& error) {
    const auto number = errorNumber(error);
    if (!number) {
        return std::nullopt;
    }
    switch (*number) {
        case EPERM:
        case EACCES:
        case EROFS:
            return RenderOutputDestinationValidator::destinationUnavailableFailure();
        case ENOENT:
            return missingResourceFailure();
        case EEXIST:
            return RenderOutputTransaction::destinationConflictFailure();
        case ENOSPC:
            return insufficientStorageFailure();
        default:
            return std::nullopt;
    }
}

}  // namespace

ProjectOperationFailure map(std::exception_ptr error) {
    if (!error) {
        return internalFailure();
    }
    // Asked before the search, so an error recognised here keeps its own failure even when
    // something nested in it carries a mapped number.
    if (auto own = scene::ownProjectFailure(error)) {
        return *own;
    }
    // Not a failure of the system's own: its chain is searched.
    for (const std::exception_ptr& member : errorChain(error)) {
        if (auto failure = mapKnown(member)) {
            return *failure;
        }
    }
    return internalFailure();
}

std::vector<std::exception_ptr> errorChain(std::exception_ptr error) {
    std::vector<std::exception_ptr> chain;
    // Pointers compare equal when they refer to the same exception object, so a chain that leads
    // back to itself stops here. A null error gives an empty chain.
    while (error && chain.size() < kLongestChain &&
           std::find(chain.begin(), chain.end(), error) == chain.end()) {
        chain.push_back(error);
        // Stays null, which ends the loop, unless the exception derives from
        // std::nested_exception, as those thrown by std::throw_with_nested do.
        std::exception_ptr underlying;
        try {
            std::rethrow_exception(error);
        } catch (const std::nested_exception& nested) {
            underlying = nested.nested_ptr();
        } catch (...) {
            // The end of the chain: this error wraps no other.
        }
        error = underlying;
    }
    return chain;
}

ProjectOperationFailure insufficientStorageFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::resourceUnavailable,
                                     "workspace.export.insufficientStorage",
                                     "workspace.export.insufficientStorageAction", true);
}

ProjectOperationFailure missingResourceFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                     "workspace.export.snapshotFailure",
                                     "workspace.export.restoreProjectAction", false);
}

ProjectOperationFailure internalFailure() {
    return RenderExportFailure::make(ProjectOperationFailure::Code::internalError,
                                     "workspace.export.failure", "workspace.export.retryAction",
                                     true);
}

}  // namespace mirel::render::RenderSceneOutputFailureMapper
