#pragma once

#include <stop_token>

#include "Mirel/Scene/Library/ImportMirelProjectCopyPersistenceRequest.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::scene {

// Copies a project package into the library under a receipt keyed by the request identifier.
class ProjectCopyImporting {
public:
    virtual ~ProjectCopyImporting() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual ProjectCreationResult importProjectCopy(
        const ImportMirelProjectCopyPersistenceRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::scene
