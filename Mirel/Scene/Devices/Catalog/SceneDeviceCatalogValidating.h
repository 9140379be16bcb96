#pragma once

#include <optional>
#include <stop_token>
#include <string>

namespace mirel::scene {
struct SceneDeviceInstance;
}

namespace mirel::catalog {

// Checks a scene device against the installed catalog before a use case commits it.
// Every operation throws ProjectOperationFailure only: "invalid_device" (retryable) with the
// message of the failed check, the shared "cancelled" failure, or the catalog's integrity
// failure.
class SceneDeviceCatalogValidating {
public:
    virtual ~SceneDeviceCatalogValidating() = default;
    // Installed device, default variant or none, supported colour, model asset and articulation
    // values; the model must load.
    virtual void validateCatalogIdentity(const scene::SceneDeviceInstance& device,
                                         std::stop_token stop) const = 0;
    // An absent colour skips the colour test; the device's model must still load.
    virtual void validateColor(const std::optional<std::string>& colorID,
                               const std::string& deviceID, std::stop_token stop) const = 0;
};

// Checks that a device has a screen surface of a given slot identifier (exact comparison).
class SceneDeviceScreenCatalogValidating {
public:
    virtual ~SceneDeviceScreenCatalogValidating() = default;
    virtual void validateScreenSlot(const std::string& slotID, const std::string& deviceID,
                                    std::stop_token stop) const = 0;
};

}  // namespace mirel::catalog
