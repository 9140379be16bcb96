#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Views/DashboardDevicePresentation.h"

class QWidget;

namespace mirel::dashboard {

class DashboardAccountPresenting;
class DashboardCard;
class DashboardDeviceCatalogModel;
class DashboardThumbnailLoader;
class DashboardThumbnailView;

// What every card of a page reads: images, install state and downloads, the devices of recent
// projects and the template list (for a project's source preview). Any pointer may be null.
struct DashboardCardContext {
    DashboardThumbnailLoader* loader = nullptr;
    const DashboardAccountPresenting* account = nullptr;
    const DashboardDeviceCatalogModel* catalog = nullptr;
    const std::vector<DashboardTemplateSummary>* templates = nullptr;
};

// The cards of the dashboard's pages, each with its accessibility identifier
// ("dashboard.device.<id>", "dashboard.composition.<id>", "dashboard.template.<id>",
// "dashboard.project.<id>"), artwork, footer texts and, for downloadable resources, the download
// accessory and progress bar.
namespace DashboardCards {

DashboardCard* device(const DashboardDevicePresentation& presentation,
                      const DashboardCardContext& context, std::function<void()> action,
                      QWidget* parent);
DashboardCard* composition(const catalog::DeviceSceneResourceSummary& composition,
                           const DashboardCardContext& context, std::function<void()> action,
                           QWidget* parent);
DashboardCard* templateCard(const DashboardTemplateSummary& summary,
                            const DashboardCardContext& context, std::function<void()> action,
                            QWidget* parent);
// The best picture of a recent project, the first that exists: its own thumbnail, its design
// preview (else the preview of the template it came from), its composition's artwork, its
// device's artwork; none leaves the placeholder.
void showProjectPicture(DashboardThumbnailView& view, const DashboardProjectSummary& project,
                        const DashboardCardContext& context);
// The placeholder symbol of every project picture.
inline constexpr const char* kProjectPlaceholderSymbol = "cube.transparent";

// Open on activation; the trash button (shown on hover or focus) asks to delete.
DashboardCard* project(const DashboardProjectSummary& project, const DashboardCardContext& context,
                       std::function<void()> open, std::function<void()> remove, QWidget* parent);

// A project's last edit relative to now, in the interface language: the largest whole calendar
// unit that has passed, in words ("now", "5 minutes ago", "yesterday", "last week",
// "3 months ago"). A date after `now` (a clock set back) reads "now".
QString relativeDate(std::chrono::system_clock::time_point date);
QString relativeDate(std::chrono::system_clock::time_point date,
                     std::chrono::system_clock::time_point now);

}  // namespace DashboardCards

}  // namespace mirel::dashboard
