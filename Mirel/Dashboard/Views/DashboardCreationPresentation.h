#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

namespace mirel::dashboard {

class DashboardDeviceCatalogModel;
class DashboardThumbnailView;

// How compositions are presented on cards and in the naming sheet.
namespace DashboardCompositionPresentation {
// The resource-catalog preview of a composition's artwork.
DashboardPreviewReference artwork(const std::string& resourceID);
// Shows a composition's artwork in `view`: the preview file a shipped catalog names, otherwise
// the resource-catalog preview of `artwork`.
void showArtwork(DashboardThumbnailView& view, const std::string& resourceID,
                 const std::optional<std::string>& previewURL);
// The same for a composition known only by its identifier, looked up in `catalog` (if any).
void showArtwork(DashboardThumbnailView& view, const std::string& resourceID,
                 const DashboardDeviceCatalogModel* catalog);
// "<count> devices · <camera>" in the interface language.
QString scene(const catalog::DeviceSceneResourceSummary& composition);
}  // namespace DashboardCompositionPresentation

// How devices are presented on cards and in the naming sheet.
namespace DashboardDeviceCreationPresentation {
// "<manufacturer> · <default variant or family>" ("Apple · 6.1 inches" for every "iPhone 16").
QString summary(const catalog::DeviceResourceSummary& device);
// The symbol of a device family: watch, tablet, computer or phone.
std::string_view systemImage(std::string_view family);
}  // namespace DashboardDeviceCreationPresentation

}  // namespace mirel::dashboard
