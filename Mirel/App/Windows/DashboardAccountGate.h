#pragma once

#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"

namespace mirel::app {

// The sign-in state the application's windows consult before they open a project; the dashboard
// owns the interface.
using DashboardAccountPresentation = dashboard::DashboardAccountPresentation;
using DashboardAccountGate = dashboard::DashboardAccountPresenting;

}  // namespace mirel::app
