#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::timeline::CameraMotionPresetFailures {

// "resource_integrity_failed": the bundled catalog could not be validated (not retryable).
const scene::ProjectOperationFailure& integrity();
// "resource_unavailable": the requested preset is not installed (retryable).
const scene::ProjectOperationFailure& notInstalled();

}  // namespace mirel::timeline::CameraMotionPresetFailures
