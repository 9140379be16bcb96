#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

namespace mirel::catalog {

struct DescribeDeviceResourcesRequest {
    // At most 100 identifiers; later repetitions are dropped.
    std::vector<std::string> deviceIDs;

    friend bool operator==(const DescribeDeviceResourcesRequest&,
                           const DescribeDeviceResourcesRequest&) = default;
};

struct DescribeDeviceResourcesResult {
    // One summary per requested identifier the catalog holds, in request order.
    std::vector<DeviceResourceSummary> resources;
    // The requested identifiers the catalog lacks, in request order.
    std::vector<std::string> missingDeviceIDs;

    friend bool operator==(const DescribeDeviceResourcesResult&,
                           const DescribeDeviceResourcesResult&) = default;
};

// Describes given devices of the installed catalog; implemented by
// DescribeDeviceResourcesUseCase (mirel_catalog) and by fakes in tests.
class DeviceResourceDescribing {
public:
    virtual ~DeviceResourceDescribing() = default;
    // Blocking. Throws ProjectOperationFailure only: "resource_integrity_failed" (request out
    // of range, retryable; or catalog data that fails its checks) or "cancelled".
    virtual DescribeDeviceResourcesResult execute(const DescribeDeviceResourcesRequest& request,
                                                  std::stop_token stop) const = 0;
};

}  // namespace mirel::catalog
