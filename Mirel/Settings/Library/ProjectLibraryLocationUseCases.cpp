/*
 * Puts checks on both sides of the calls to the store, the folder revealer and the relauncher.
 * Each execute examines the request, calls its port, and examines the answer before passing it on,
 * so a port that answers for another request or with a malformed record surfaces as a failure.
 * Errors are translated on the way out: load, update and reveal share one mapping, and relaunch
 * has its own. The ports are held by plain pointer and must outlive the use cases.
 */
#include "Mirel/Settings/Library/ProjectLibraryLocationUseCases.h"

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::settings {

namespace {

using Failure = ProjectLibraryLocationFailure;

// Runs the body and narrows whatever it throws to the one failure type. A Failure passes through
// untouched, keeping details such as currentRevision; the catch-all has to stay last, and turns
// errors such as a filesystem_error into storeUnavailable().
template <typename Body>
auto mappedToUseCaseFailures(Body&& body) {
    try {
        return body();
    } catch (const Failure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw Failure::cancelled();
    } catch (...) {
        throw Failure::storeUnavailable();
    }
}

}  // namespace

LoadProjectLibraryLocationUseCase::LoadProjectLibraryLocationUseCase(
    ProjectLibraryLocationStoring& store, std::filesystem::path activeDirectory)
    : store_(&store), activeDirectory_(standardizedDirectory(activeDirectory)) {}

LoadProjectLibraryLocationResult LoadProjectLibraryLocationUseCase::execute(
    const LoadProjectLibraryLocationRequest&, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        Failure::throwIfCancelled(stop);
        ProjectLibraryLocationSnapshot snapshot =
            store_->loadProjectLibraryLocation(activeDirectory_, stop);
        ProjectLibraryLocationContract::validate(snapshot);
        // A stop requested while the store was reading still ends in cancelled(), and the snapshot
        // is dropped.
        Failure::throwIfCancelled(stop);
        return LoadProjectLibraryLocationResult{std::move(snapshot)};
    });
}

UpdateProjectLibraryLocationUseCase::UpdateProjectLibraryLocationUseCase(
    ProjectLibraryLocationStoring& store, std::filesystem::path activeDirectory)
    : store_(&store), activeDirectory_(standardizedDirectory(activeDirectory)) {}

UpdateProjectLibraryLocationResult UpdateProjectLibraryLocationUseCase::execute(
    const UpdateProjectLibraryLocationRequest& request, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        // Comes before the stop check, so a malformed request is reported as such even when a stop
        // is already requested.
        ProjectLibraryLocationContract::validate(request);
        // The last look at the stop token in this method. Checking again after the store call
        // could report a committed change as cancelled, and cancelled() states that nothing was
        // changed.
        Failure::throwIfCancelled(stop);
        UpdateProjectLibraryLocationResult result =
            store_->compareAndSwapProjectLibraryLocation(request, activeDirectory_, stop);
        if (result.requestID != request.requestID) {
            throw Failure::settingsInvalid();
        }
        ProjectLibraryLocationContract::validate(result.snapshot);
        return result;
    });
}

RevealProjectLibraryUseCase::RevealProjectLibraryUseCase(ProjectLibraryRevealing& revealer,
                                                         std::filesystem::path activeDirectory)
    : revealer_(&revealer), activeDirectory_(standardizedDirectory(activeDirectory)) {}

RevealProjectLibraryResult RevealProjectLibraryUseCase::execute(
    const RevealProjectLibraryRequest& request, std::stop_token stop) const {
    return mappedToUseCaseFailures([&] {
        // Both sides are standardized, so "/srv/lib/" and "/srv/./lib" match an active "/srv/lib".
        // The port still receives the request as the caller wrote it.
        const std::filesystem::path requested = standardizedDirectory(request.directory);
        if (requested.empty() || !requested.is_absolute() || requested != activeDirectory_) {
            throw Failure::settingsInvalid();
        }
        Failure::throwIfCancelled(stop);
        RevealProjectLibraryResult result = revealer_->revealProjectLibrary(request, stop);
        // The folder actually shown must be the one requested, again compared in standardized
        // form.
        if (standardizedDirectory(result.directory) != requested) {
            throw Failure::settingsInvalid();
        }
        return result;
    });
}

RelaunchApplicationResult RelaunchApplicationUseCase::execute(
    const RelaunchApplicationRequest& request) const {
    using Code = ApplicationRelaunchFailure::Code;
    if (request.configurationRevision < 0) {
        throw ApplicationRelaunchFailure(Code::invalidArgument);
    }
    try {
        ProjectLibraryLocationContract::validateRequestID(request.requestID);
        RelaunchApplicationResult result = relauncher_->relaunchApplication(request);
        // The answer must echo both revision and identifier; a result recorded for the same
        // identifier under another revision is refused here.
        if (result.configurationRevision != request.configurationRevision ||
            result.requestID != request.requestID) {
            throw ApplicationRelaunchFailure(Code::unavailable);
        }
        // The first handler below keeps the code of a relaunch failure, including the one thrown
        // just above; without it the catch-all would replace every code with unavailable.
        return result;
    } catch (const ApplicationRelaunchFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw ApplicationRelaunchFailure(Code::cancelled);
    } catch (...) {
        throw ApplicationRelaunchFailure(Code::unavailable);
    }
}

}  // namespace mirel::settings
