#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::dashboard::DashboardProjectErrorPresentation {

// The string-table key of the message a failed project operation shows; every code has one
// ("dashboard.error.projectUnreadable" for the scene-content codes without their own,
// "dashboard.error.projectLibraryUnavailable" for storage, render-job and internal failures).
const char* description(scene::ProjectOperationFailure::Code code);

// The same for a whole failure. A "resource_integrity_failed" that concerns the project's own
// media (a copy missing from or changed in the package, a file that changed while it was
// imported) names that kind of file; only the other ones, about Mirel's own shipped resources,
// advise reinstalling Mirel. A renamed package of a library that cannot be written says so.
const char* description(const scene::ProjectOperationFailure& failure);

}  // namespace mirel::dashboard::DashboardProjectErrorPresentation
