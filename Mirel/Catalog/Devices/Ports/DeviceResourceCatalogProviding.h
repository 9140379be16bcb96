#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Catalog/Devices/Records/DeviceResourceCatalogSnapshot.h"

namespace mirel::catalog {

// Lists every installed device (bundled and downloaded).
class DeviceResourceCatalogProviding {
public:
    virtual ~DeviceResourceCatalogProviding() = default;
    // Blocking. Throws ProjectOperationFailure, or support::OperationCancelled when `stop` fires.
    virtual DeviceResourceCatalogSnapshot loadDeviceResources(std::stop_token stop) = 0;
};

// Looks one installed device up by its catalog identifier.
class DeviceResourceDescriptorProviding {
public:
    virtual ~DeviceResourceDescriptorProviding() = default;
    // Nothing when no installed device has the identifier. Blocking. Throws
    // ProjectOperationFailure, or support::OperationCancelled when `stop` fires.
    virtual std::optional<DeviceResourceSummary> loadDeviceResource(const std::string& deviceID,
                                                                    std::stop_token stop) = 0;
};

}  // namespace mirel::catalog
