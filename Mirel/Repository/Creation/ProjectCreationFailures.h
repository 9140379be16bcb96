#pragma once

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::repository {

// The failures of creating projects from templates, devices, scene resources and package copies,
// each with its code, sentences and flags in one place. Callers throw the returned value.
namespace ProjectCreationFailures {

// Import of a package copy and its preflight.
scene::ProjectOperationFailure sourceNotAPackage();
// "project_not_found": nothing is at the source's path (or a folder on the way is missing).
scene::ProjectOperationFailure sourcePackageMissing();
scene::ProjectOperationFailure sourceProjectInvalid();
scene::ProjectOperationFailure sourceChangedAfterAuthorization();
scene::ProjectOperationFailure packagedAssetChecksumFailed();
// A package in the library under another folder name than its project's, in a library that
// cannot be written: it is not opened in place and no copy can be made.
scene::ProjectOperationFailure renamedLibraryPackageNotCopied();

// Creation from a template.
scene::ProjectOperationFailure templateIncomplete();

// Creation from a scene resource.
scene::ProjectOperationFailure invalidSceneResource();

}  // namespace ProjectCreationFailures

}  // namespace mirel::repository
