#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Mirel/Scene/Library/ResourceAccessInstalling.h"

namespace mirel::downloads {

class InstallationResourceAccessController;

// The workspaces' on-demand installer: a device the application already has (shipped, or
// downloaded before) is ready at once, without the web service; anything else goes through the
// resource access controller, which downloads, verifies and installs it. A composition is
// downloaded only when the service lists it. Without a controller (no service address) nothing
// is downloaded and the use case reports what is missing.
class LocalFirstResourceInstaller final : public scene::ResourceAccessInstalling {
public:
    using DeviceAvailability = std::function<bool(const std::string& deviceID)>;

    LocalFirstResourceInstaller(DeviceAvailability deviceIsAvailable,
                                std::shared_ptr<InstallationResourceAccessController> controller);

    scene::ResourceInstallationResult installResource(
        const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token stop) override;

private:
    DeviceAvailability deviceIsAvailable_;
    std::shared_ptr<InstallationResourceAccessController> controller_;
};

}  // namespace mirel::downloads
