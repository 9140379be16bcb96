#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace mirel::dashboard {

// The four pages of the dashboard, in sidebar order.
enum class DashboardDestination { home, devices, templates, projects };

inline constexpr std::array<DashboardDestination, 4> kDashboardDestinations{
    DashboardDestination::home, DashboardDestination::devices, DashboardDestination::templates,
    DashboardDestination::projects};

// "home", "devices", "templates", "projects"; back by exact match only.
std::string_view toString(DashboardDestination destination);
std::optional<DashboardDestination> dashboardDestinationFromString(std::string_view text);
// The string-table key of the destination's title.
const char* titleKey(DashboardDestination destination);
// The symbol the sidebar draws for it.
std::string_view iconSymbol(DashboardDestination destination);

}  // namespace mirel::dashboard
