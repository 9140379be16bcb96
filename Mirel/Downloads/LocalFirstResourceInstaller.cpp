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
    if ((isDevice && deviceIsAvailable_ && deviceIsAvailable_(request.resourceCode)) ||
        !controller_) {
        return {request.resourceCode, {}, false};
    }
    return controller_->installResource(request, progress, stop);
}

}  // namespace mirel::downloads
