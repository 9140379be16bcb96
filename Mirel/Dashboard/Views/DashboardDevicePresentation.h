#pragma once

#include <string>
#include <vector>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

namespace mirel::dashboard {

// The title and subtitle a device card shows. Identity is the device's `id`.
struct DashboardDevicePresentation {
    catalog::DeviceResourceSummary device;
    std::string title;
    std::string subtitle;

    // Title: the model; subtitle: the manufacturer, " · " and the family label ("Watch", "Mac",
    // "其他" for "unknown", else the family), or the manufacturer alone when both are equal.
    static DashboardDevicePresentation catalog(const catalog::DeviceResourceSummary& device);
    // Every device once: the first device of each featured model in the featured order, then the
    // others in catalog order.
    static std::vector<DashboardDevicePresentation> featured(
        const std::vector<catalog::DeviceResourceSummary>& devices);
};

}  // namespace mirel::dashboard
