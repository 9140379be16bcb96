#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Articulation/DeviceArticulationKind.h"

namespace mirel::catalog {

// One selectable variant or colour of a catalog device.
struct DeviceCatalogChoiceSummary {
    std::string id;
    std::string name;

    friend bool operator==(const DeviceCatalogChoiceSummary&,
                           const DeviceCatalogChoiceSummary&) = default;
};

// One articulated part of a catalog device (a hinge, a sliding part) as callers see it.
struct DeviceArticulationSummary {
    std::string id;
    std::string name;
    scene::DeviceArticulationKind kind = scene::DeviceArticulationKind::rotationRadians;
    double minimum = 0;
    double maximum = 0;
    double defaultValue = 0;

    friend bool operator==(const DeviceArticulationSummary&,
                           const DeviceArticulationSummary&) = default;
};

// A device as the catalog lists it; its screens are not part of it. The JSON form lives in
// DeviceResourceSummaryJSON, the bounds in DeviceCatalogContractValidator.
struct DeviceResourceSummary {
    std::string id;
    std::string model;
    std::string manufacturer;
    std::string family;
    std::optional<int> introducedYear;
    // Absolute URL text ("file:///..." or "mirel-resource-preview:...#release").
    std::optional<std::string> previewURL;
    std::optional<DeviceCatalogChoiceSummary> defaultVariant;
    std::optional<DeviceCatalogChoiceSummary> defaultColor;
    std::vector<DeviceCatalogChoiceSummary> variants;
    std::vector<DeviceCatalogChoiceSummary> colors;
    std::vector<DeviceArticulationSummary> articulations;

    friend bool operator==(const DeviceResourceSummary&, const DeviceResourceSummary&) = default;
};

}  // namespace mirel::catalog
