#pragma once

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"

namespace mirel::catalog {

// The summaries of up to 100 given devices, and the identifiers the catalog lacks.
class DescribeDeviceResourcesUseCase final : public DeviceResourceDescribing {
public:
    explicit DescribeDeviceResourcesUseCase(DeviceResourceDescriptorProviding& provider);

    DescribeDeviceResourcesResult execute(const DescribeDeviceResourcesRequest& request,
                                          std::stop_token stop) const override;

private:
    DeviceResourceDescriptorProviding& provider_;
};

}  // namespace mirel::catalog
