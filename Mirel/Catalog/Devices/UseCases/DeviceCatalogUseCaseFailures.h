#pragma once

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

}  // namespace mirel::catalog::DeviceCatalogUseCaseFailures
