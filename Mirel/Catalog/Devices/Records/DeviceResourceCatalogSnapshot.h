#pragma once

#include <cstdint>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceCatalogWarning.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

namespace mirel::catalog {

// What a device catalog provider returns in one call.
struct DeviceResourceCatalogSnapshot {
    std::vector<DeviceResourceSummary> resources;
    std::vector<DeviceCatalogWarning> warnings;
    std::int64_t omittedWarningCount = 0;
    // The service could not list its devices: these are the shipped ones.
    bool isServiceUnavailable = false;

    friend bool operator==(const DeviceResourceCatalogSnapshot&,
                           const DeviceResourceCatalogSnapshot&) = default;
};

}  // namespace mirel::catalog
