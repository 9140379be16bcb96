#pragma once

#include <exception>
#include <optional>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::scene {

// The project failure an error already stands for: a ProjectOperationFailure as it is, a
// SceneDomainFailure under the project code of the same text, a noticed cancellation as the
// cancelled failure; nothing for any other error (or none).
std::optional<ProjectOperationFailure> ownProjectFailure(std::exception_ptr error);

}  // namespace mirel::scene
