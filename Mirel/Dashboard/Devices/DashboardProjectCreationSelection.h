#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Creation/DescribeDeviceProjectCreationUseCase.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Widgets/ContentTitles.h"

namespace mirel::dashboard {

// What the naming sheet is shown for: a device (with what its project would start with, while
// that is known, and whether it is still being worked out), a composition, or a template.
struct DashboardProjectCreationSelection {
    struct Device {
        catalog::DeviceResourceSummary device;
        std::optional<DescribeDeviceProjectCreationResult> description;
        bool isLoading = false;
        friend bool operator==(const Device&, const Device&) = default;
    };
    std::variant<Device, catalog::DeviceSceneResourceSummary, DashboardTemplateSummary> value;

    friend bool operator==(const DashboardProjectCreationSelection&,
                           const DashboardProjectCreationSelection&) = default;

    // The device's model, the composition's name, or the template's name in the interface
    // language.
    std::string name() const {
        if (const auto* device = std::get_if<Device>(&value)) {
            return widgets::localizedDevice(device->device.id, device->device.model).toStdString();
        }
        if (const auto* composition = std::get_if<catalog::DeviceSceneResourceSummary>(&value)) {
            return widgets::localizedComposition(composition->id, composition->name).toStdString();
        }
        return std::get<DashboardTemplateSummary>(value).interfaceName();
    }
};

}  // namespace mirel::dashboard
