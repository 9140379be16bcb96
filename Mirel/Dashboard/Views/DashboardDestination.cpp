/*
 * Maps each dashboard page to its raw name, title key and sidebar symbol, and a raw name back to
 * its page. The mappings are separate switches without a default, so a new page needs a case in
 * each as well as an entry in the destination array, which the reverse lookup walks.
 */
#include "Mirel/Dashboard/Views/DashboardDestination.h"

namespace mirel::dashboard {

std::string_view toString(DashboardDestination destination) {
    switch (destination) {
        case DashboardDestination::home:
            return "home";
        case DashboardDestination::devices:
            return "devices";
        case DashboardDestination::templates:
            return "templates";
        case DashboardDestination::projects:
            return "projects";
    }
    // Reached just for a value outside the enumerators, which then reads as home.
    return "home";
}

std::optional<DashboardDestination> dashboardDestinationFromString(std::string_view text) {
    for (DashboardDestination destination : kDashboardDestinations) {
        // Comparing against toString keeps both directions in step. "devices" gives the devices
        // page; "Devices" or an empty text gives nullopt.
        if (toString(destination) == text) {
            return destination;
        }
    }
    return std::nullopt;
}

const char* titleKey(DashboardDestination destination) {
    switch (destination) {
        case DashboardDestination::home:
            return "dashboard.destination.home";
        case DashboardDestination::devices:
            return "dashboard.destination.devices";
        case DashboardDestination::templates:
            return "dashboard.destination.templates";
        case DashboardDestination::projects:
            return "dashboard.destination.projects";
    }
    return "dashboard.destination.home";
}

std::string_view iconSymbol(DashboardDestination destination) {
    switch (destination) {
        case DashboardDestination::home:
            return "house";
        case DashboardDestination::devices:
            return "display";
        case DashboardDestination::templates:
            return "rectangle.3.group";
        case DashboardDestination::projects:
            return "folder";
    }
    return "house";
}

}  // namespace mirel::dashboard
