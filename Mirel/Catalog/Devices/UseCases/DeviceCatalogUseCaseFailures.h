#pragma once

#include <exception>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

// The failures of the device catalog's list, describe and scene-resource use cases.
namespace mirel::catalog::DeviceCatalogUseCaseFailures {

scene::ProjectOperationFailure listFilterOutOfRange();
scene::ProjectOperationFailure listLimitOutOfRange();
scene::ProjectOperationFailure listIntegrity();
scene::ProjectOperationFailure describeInvalidRequest();
scene::ProjectOperationFailure describeIntegrity();
scene::ProjectOperationFailure sceneResourceInvalidRequest();
scene::ProjectOperationFailure sceneResourceIntegrity();

// The failure a use case reports for `error`: a noticed cancellation as the cancelled failure, a
// project failure as it is, anything else as `integrity`.
scene::ProjectOperationFailure reported(std::exception_ptr error,
                                        scene::ProjectOperationFailure (*integrity)());

}  // namespace mirel::catalog::DeviceCatalogUseCaseFailures
