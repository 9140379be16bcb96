#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::dashboard::DashboardProjectErrorPresentation {

// The string-table key of the message a failed project operation shows; every code has one
// ("dashboard.error.projectUnreadable" for the scene-content codes without their own,
// "dashboard.error.projectLibraryUnavailable" for storage, render-job and internal failures).
const char* description(scene::ProjectOperationFailure::Code code);

}  // namespace mirel::dashboard::DashboardProjectErrorPresentation
