#include "Mirel/Downloads/LocalFirstResourceInstaller.h"

#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::downloads {

LocalFirstResourceInstaller::LocalFirstResourceInstaller(
    DeviceAvailability deviceIsAvailable,
    std::shared_ptr<InstallationResourceAccessController> controller)
    : deviceIsAvailable_(std::move(deviceIsAvailable)), controller_(std::move(controller)) {}

scene::ResourceInstallationResult LocalFirstResourceInstaller::installResource(
    const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    const bool isDevice = request.operation == scene::ResourceAccessOperation::addDevice ||
                          request.operation == scene::ResourceAccessOperation::replaceDevice;
    const scene::ResourceInstallationResult local{request.resourceCode, {}, false};
    if ((isDevice && deviceIsAvailable_ && deviceIsAvailable_(request.resourceCode)) ||
        !controller_) {
        return local;
    }
    if (!isDevice) {
        // A composition the service does not offer (or cannot be asked about) can only be the
        // application's own; the use case then checks what it needs.
        try {
            controller_->refreshCatalog(stop);
        } catch (const support::OperationCancelled&) {
            throw;
        } catch (...) {
            support::throwIfCancelled(stop);
            return local;
        }
        if (!controller_->catalogItem(request.resourceCode, request.kind)) {
            return local;
        }
    }
    try {
        return controller_->installResource(request, progress, stop);
    } catch (const scene::ProjectOperationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        // A transport failure (the service unreachable, a stalled download) is worth retrying
        // later, as the dashboard reports it; it is not a fault of the workspace.
        support::throwIfCancelled(stop);
        throw InstallationResourceAccessController::accessNotVerifiedFailure(true);
    }
}

}  // namespace mirel::downloads
