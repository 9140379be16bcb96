/*
 * Passes two dashboard palette colours to the shared spinner as callables, which leaves the lookup
 * to the base class.
 */
#include "Mirel/Dashboard/Views/DashboardSpinner.h"

#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard {

DashboardSpinner::DashboardSpinner(int diameter, QWidget* parent)
    : widgets::ActivitySpinner(
          diameter, [] { return widgets::Palette::dashboardBorder(); },
          [] { return widgets::Palette::dashboardTextSecondary(); }, parent) {}

}  // namespace mirel::dashboard
