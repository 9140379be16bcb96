#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog {

struct ListDeviceResourcesRequest {
    // Absent, empty or blank: no search / every family.
    std::optional<std::string> query;
    std::optional<std::string> family;
    // 1...100.
    std::int64_t limit = 100;
    // Further texts a device is found by, searched like its stored ones: the titles the interface
    // shows for it in the user's language. Absent: the stored texts only. Runs on the caller's
    // thread of `execute`.
    std::function<std::vector<std::string>(const DeviceResourceSummary&)> displayedTexts = {};
};

struct ListDeviceResourcesResult {
    std::vector<DeviceResourceSummary> resources;
    std::int64_t matchingResourceCount = 0;
    std::vector<std::string> availableFamilies;
    std::vector<DeviceCatalogWarning> warnings;
    std::int64_t omittedWarningCount = 0;
    // The service could not list its devices, so the shipped ones are listed (not in the JSON).
    bool isServiceUnavailable = false;

    friend bool operator==(const ListDeviceResourcesResult&,
                           const ListDeviceResourcesResult&) = default;
    // Every key required on read. Throws scene::JSONDecodingFailure.
    static ListDeviceResourcesResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The installed devices, filtered by a search text and a family, in a stable order, one page at
// a time, with every family of the catalog and the catalog's warnings. Everything handed out is
// checked against the catalog contract first.
class ListDeviceResourcesUseCase {
public:
    explicit ListDeviceResourcesUseCase(DeviceResourceCatalogProviding& provider);

    // Throws ProjectOperationFailure only ("resource_integrity_failed" for a request out of
    // range or a catalog that fails its checks, "cancelled").
    ListDeviceResourcesResult execute(const ListDeviceResourcesRequest& request,
                                      std::stop_token stop) const;

private:
    DeviceResourceCatalogProviding& provider_;
};

}  // namespace mirel::catalog
