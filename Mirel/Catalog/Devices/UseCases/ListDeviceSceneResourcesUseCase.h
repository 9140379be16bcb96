#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceDescribing.h"

namespace mirel::catalog {

struct ListDeviceSceneResourcesRequest {
    std::optional<std::string> query;
    std::optional<DeviceSceneResourceKind> kind;
    // 1...100.
    std::int64_t limit = 100;
    // Further texts a resource, and each device it places, is found by, searched like the stored
    // ones: the titles the interface shows in the user's language. Absent: the stored texts only.
    // Run on the caller's thread of `execute`.
    std::function<std::vector<std::string>(const DeviceSceneResource&)> displayedTexts = {};
    std::function<std::vector<std::string>(const DeviceResourceSummary&)> deviceDisplayedTexts = {};
};

struct ListDeviceSceneResourcesResult {
    std::vector<DeviceSceneResourceSummary> resources;
    std::int64_t matchingResourceCount = 0;
    std::int64_t deviceResourceCount = 0;
    std::int64_t compositionResourceCount = 0;
    std::int64_t referencedDeviceCount = 0;
    std::int64_t totalInstanceCount = 0;
    std::vector<DeviceCatalogWarning> warnings;
    std::int64_t omittedWarningCount = 0;

    friend bool operator==(const ListDeviceSceneResourcesResult&,
                           const ListDeviceSceneResourcesResult&) = default;
};

// The catalog's scene resources (single devices and compositions), after proving that the
// scene-resource catalog and the published device catalog agree; one page of summaries in
// catalog order with counts over the whole catalog.
class ListDeviceSceneResourcesUseCase {
public:
    ListDeviceSceneResourcesUseCase(DeviceSceneResourceCatalogProviding& provider,
                                    const ListDeviceResourcesUseCase& listDevices,
                                    const DeviceResourceDescribing& describeDevices);

    // Throws ProjectOperationFailure only.
    ListDeviceSceneResourcesResult execute(const ListDeviceSceneResourcesRequest& request,
                                           std::stop_token stop) const;

private:
    DeviceSceneResourceCatalogProviding& provider_;
    const ListDeviceResourcesUseCase& listDevices_;
    const DeviceResourceDescribing& describeDevices_;
};

}  // namespace mirel::catalog
