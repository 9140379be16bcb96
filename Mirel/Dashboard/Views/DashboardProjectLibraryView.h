#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "Mirel/Dashboard/Views/DashboardPage.h"

class QAbstractButton;

namespace mirel::dashboard {

enum class DashboardProjectFilter { recent, exported, pending, favorite };
enum class DashboardProjectLayout { grid, list };

inline constexpr std::array<DashboardProjectFilter, 4> kDashboardProjectFilters{
    DashboardProjectFilter::recent, DashboardProjectFilter::exported,
    DashboardProjectFilter::pending, DashboardProjectFilter::favorite};

// "recent", "exported", "pending", "favorite".
std::string_view toString(DashboardProjectFilter filter);
// The filters offered: all four once a project carries a design presentation, else Recent alone.
std::vector<DashboardProjectFilter> visibleProjectFilters(
    const std::vector<DashboardProjectSummary>& projects);
// The projects a filter keeps, in order (Favorites keeps none: projects carry no mark).
std::vector<DashboardProjectSummary> filteredProjects(
    DashboardProjectFilter filter, const std::vector<DashboardProjectSummary>& projects);

// The projects page: filter pills and the grid/list switch over the recent projects as a grid of
// cards or a table, or the loading, unavailable, empty or no-match state. The filter and the
// layout live as long as the page.
class DashboardProjectLibraryView final : public DashboardPage {
    Q_OBJECT
public:
    explicit DashboardProjectLibraryView(const DashboardPageEnvironment& environment,
                                         QWidget* parent = nullptr);

    DashboardProjectFilter selectedFilter() const { return filter_; }
    DashboardProjectLayout layoutMode() const { return layout_; }
    void setSelectedFilter(DashboardProjectFilter filter);
    void setLayoutMode(DashboardProjectLayout layout);
    void refresh() override;

private:
    QWidget* makeLayoutToggle();

    DashboardProjectFilter filter_ = DashboardProjectFilter::recent;
    DashboardProjectLayout layout_ = DashboardProjectLayout::grid;
};

}  // namespace mirel::dashboard
