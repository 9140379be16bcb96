#pragma once

#include "Mirel/Catalog/Devices/Index/DeviceModelLoading.h"
#include "Mirel/Scene/Devices/Catalog/SceneDeviceCatalogValidating.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"

namespace mirel::catalog {

// Checks scene devices against the installed catalog: the device exists, its variant, colour,
// model asset and articulation values are offered, its model loads and a named screen slot
// exists. Stateless apart from the collaborators it is given.
class BundledSceneDeviceCatalogValidator final : public SceneDeviceCatalogValidating,
                                                 public SceneDeviceScreenCatalogValidating {
public:
    BundledSceneDeviceCatalogValidator(ValidatedBundledDeviceDescriptorProviding& index,
                                       DeviceModelLoading& models);

    void validateCatalogIdentity(const scene::SceneDeviceInstance& device,
                                 std::stop_token stop) const override;
    void validateColor(const std::optional<std::string>& colorID, const std::string& deviceID,
                       std::stop_token stop) const override;
    void validateScreenSlot(const std::string& slotID, const std::string& deviceID,
                            std::stop_token stop) const override;

private:
    ValidatedBundledDeviceDescriptorProviding& index_;
    DeviceModelLoading& models_;
};

}  // namespace mirel::catalog
