#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The failures of creating projects from templates, devices, scene resources and package copies,
// each with its code, sentences and flags in one place. Callers throw the returned value.
namespace ProjectCreationFailures {

// Import of a package copy and its preflight.
scene::ProjectOperationFailure sourceNotAPackage();
scene::ProjectOperationFailure sourceProjectInvalid();
scene::ProjectOperationFailure sourceChangedAfterAuthorization();
scene::ProjectOperationFailure packagedAssetChecksumFailed();

// Creation from a template.
scene::ProjectOperationFailure templateIncomplete();

// Creation from a scene resource.
scene::ProjectOperationFailure invalidSceneResource();

}  // namespace ProjectCreationFailures

}  // namespace mirel::repository
