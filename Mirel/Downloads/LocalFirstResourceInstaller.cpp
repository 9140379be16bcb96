#include "Mirel/Downloads/LocalFirstResourceInstaller.h"

#include "Mirel/Downloads/InstallationResourceAccessController.h"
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
    return controller_->installResource(request, progress, stop);
}

}  // namespace mirel::downloads
