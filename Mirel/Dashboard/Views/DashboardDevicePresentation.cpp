/*
 * Prepares device records for cards: a localized title, a subtitle, and an order that puts a fixed
 * list of models first. The ordering makes two passes over the input, one per featured model and
 * one for the remainder, sharing a set of the indexes already placed.
 */
#include "Mirel/Dashboard/Views/DashboardDevicePresentation.h"

#include <array>
#include <set>
#include <string_view>

#include "Mirel/Widgets/ContentTitles.h"

namespace mirel::dashboard {

namespace {

// The order here is the order on the page, and models must match in full. A model the input lacks
// is skipped.
constexpr std::array<std::string_view, 8> kFeaturedModels{
    "iPhone 16",         "iPhone 16 Pro", "iPad Pro 11", "MacBook Pro M3 14-inch",
    "Apple Watch Ultra", "Galaxy S25",    "Pixel 4a",    "Apple Watch 4"};

std::string familyLabel(const std::string& family) {
    if (family == "appleWatch") {
        return "Watch";
    }
    if (family == "macBook") {
        return "Mac";
    }
    if (family == "unknown") {
        return "其他";
    }
    return family;
}

}  // namespace

DashboardDevicePresentation DashboardDevicePresentation::catalog(
    const catalog::DeviceResourceSummary& device) {
    // Device kinds are interface words ("Laptop" is "笔记本电脑" in Chinese).
    const std::string label =
        widgets::localizedDeviceFamily(familyLabel(device.family)).toStdString();
    return {device, widgets::localizedDevice(device.id, device.model).toStdString(),
            label == device.manufacturer ? device.manufacturer
                                         : device.manufacturer + " \u00B7 " + label};
}

std::vector<DashboardDevicePresentation> DashboardDevicePresentation::featured(
    const std::vector<catalog::DeviceResourceSummary>& devices) {
    std::vector<DashboardDevicePresentation> result;
    // Tracks positions rather than models, so a second device with a featured model is not lost
    // but joins the remainder. For Pixel 4a, X, iPhone 16 the first pass takes indexes 2 and 0,
    // giving iPhone 16, Pixel 4a, X.
    std::set<std::size_t> taken;
    for (std::string_view model : kFeaturedModels) {
        for (std::size_t index = 0; index < devices.size(); ++index) {
            if (devices[index].model == model) {
                if (taken.insert(index).second) {
                    result.push_back(catalog(devices[index]));
                }
                break;
            }
        }
    }
    for (std::size_t index = 0; index < devices.size(); ++index) {
        if (!taken.contains(index)) {
            result.push_back(catalog(devices[index]));
        }
    }
    return result;
}

}  // namespace mirel::dashboard
