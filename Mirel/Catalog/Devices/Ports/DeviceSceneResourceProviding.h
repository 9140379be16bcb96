#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"

namespace mirel::catalog {

// All three are blocking and throw ProjectOperationFailure (the catalog's integrity failure
// among them), a scene failure of a creation seed, BundledDeviceCatalogValidationError for an
// entry that breaks the scene-resource rules, or support::OperationCancelled.

// Every scene resource of the catalog; the list is checked to be the complete shipped catalog.
class DeviceSceneResourceCatalogProviding {
public:
    virtual ~DeviceSceneResourceCatalogProviding() = default;
    virtual DeviceSceneResourceCatalogSnapshot loadDeviceSceneResources(std::stop_token stop) = 0;
};

// One scene resource by identifier; nothing when none has it.
class DeviceSceneResourceDescriptorProviding {
public:
    virtual ~DeviceSceneResourceDescriptorProviding() = default;
    virtual std::optional<DeviceSceneResource> loadDeviceSceneResource(
        const std::string& resourceID, std::stop_token stop) = 0;
};

// The scene a new project made from a catalog device starts with; nothing when it has none.
class DeviceProjectCreationSeedProviding {
public:
    virtual ~DeviceProjectCreationSeedProviding() = default;
    virtual std::optional<repository::DeviceProjectCreationSeed> loadDeviceProjectCreationSeed(
        const std::string& deviceID, std::stop_token stop) = 0;
};

}  // namespace mirel::catalog
