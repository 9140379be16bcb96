/*
 * Builds the failures that project creation and import report, each a fixed code, message, two
 * flags and recovery advice. The functions return the failure and leave the throw to the caller,
 * as ProjectCopyImporter does. They take no arguments and keep no state, so no path or project
 * name reaches the text.
 */
#include "Mirel/Repository/Creation/ProjectCreationFailures.h"

namespace mirel::repository::ProjectCreationFailures {

namespace {

using scene::ProjectOperationFailure;
using Code = ProjectOperationFailure::Code;

constexpr const char* kChooseCompletePackage =
    "Choose a complete project package from a trusted source.";

}  // namespace

ProjectOperationFailure sourceNotAPackage() {
    return ProjectOperationFailure(
        Code::unsupportedFormat, "The selected item is not a readable Mirel project package.",
        false, true, std::nullopt, "Choose a valid .mirel project package.");
}

// Gives the same advice as sourceNotAPackage; the code, projectNotFound against unsupportedFormat,
// tells the two apart.
ProjectOperationFailure sourcePackageMissing() {
    return ProjectOperationFailure(Code::projectNotFound, "The selected project no longer exists.",
                                   false, true, std::nullopt,
                                   "Choose a valid .mirel project package.");
}

ProjectOperationFailure sourceProjectInvalid() {
    return ProjectOperationFailure(Code::projectUnreadable,
                                   "The selected Mirel project is invalid.", false, true,
                                   std::nullopt, kChooseCompletePackage);
}

// ProjectCopyImporter throws this for a digest other than the preflight's, unless the source is
// the project's own library package opened in place, and also when the digest matches but the
// device IDs differ. Alone here, it sets the first flag to true.
ProjectOperationFailure sourceChangedAfterAuthorization() {
    return ProjectOperationFailure(
        Code::resourceIntegrityFailed, "The source project changed after resource authorization.",
        true, true, std::nullopt, "Close other editors and import the project again.");
}

ProjectOperationFailure packagedAssetChecksumFailed() {
    return ProjectOperationFailure(Code::resourceIntegrityFailed,
                                   "A packaged asset failed checksum validation.", false, true,
                                   std::nullopt, kChooseCompletePackage);
}

// Thrown only when the request lock was never obtained, the source lies directly in the library
// root, no stop was requested and the root cannot hold lock files.
ProjectOperationFailure renamedLibraryPackageNotCopied() {
    return ProjectOperationFailure(
        Code::permissionDenied,
        "The project's package folder in the library does not have the name Mirel gave it, and "
        "the library cannot be written to hold a copy of it.",
        false, true, std::nullopt,
        "Give the package folder back its earlier name, or make the library writable.");
}

// Shares resourceIntegrityFailed with three other failures here, so the code alone does not
// identify it.
ProjectOperationFailure templateIncomplete() {
    return ProjectOperationFailure(
        Code::resourceIntegrityFailed, "The bundled project template is incomplete or changed.",
        false, true, std::nullopt, "Reinstall Mirel or update to a valid application build.");
}

ProjectOperationFailure invalidSceneResource() {
    return ProjectOperationFailure(
        Code::resourceIntegrityFailed, "The resolved scene resource is invalid.", false, true,
        std::nullopt, "Reload the catalog and choose a valid composition.");
}

}  // namespace mirel::repository::ProjectCreationFailures
