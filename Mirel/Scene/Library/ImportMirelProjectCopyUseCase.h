#pragma once

#include <stop_token>
#include <vector>

#include "Mirel/Scene/Library/ExternalProjectResourceAccessRoot.h"
#include "Mirel/Scene/Project/ImportMirelProjectCopyRequest.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::scene {

class ExternalProjectResourcePreflighting;
class ProjectCopyImporting;
class ProjectOperationFailure;
class ResourceAccessCatalogLoading;
class ResourceAccessInstalling;
struct ExternalProjectResourcePreflightResult;
struct ResourceAccessCatalogSnapshot;

// Imports a copy of a project package: preflights the package, installs the downloadable resources
// it needs (when an installer is given), then has the repository copy exactly the package the
// preflight read.
class ImportMirelProjectCopyUseCase {
public:
    // `resourceInstaller` may be null: then nothing is installed.
    ImportMirelProjectCopyUseCase(ProjectCopyImporting& repository,
                                  ExternalProjectResourcePreflighting& resourcePreflight,
                                  ResourceAccessCatalogLoading& resourceAccess,
                                  ResourceAccessInstalling* resourceInstaller);

    // Blocking; throws ProjectOperationFailure, or the failures of the preflight, the catalog, the
    // installer and the repository unchanged. A cancellation noticed before the preflight throws
    // support::OperationCancelled itself; from the preflight on it is the shared cancelled failure.
    ProjectCreationResult execute(const ImportMirelProjectCopyRequest& request,
                                  std::stop_token stop) const;

    // The resources the package needs: its access roots, then every device of its scene that no
    // root covers (a root covers its dependencies and, for a device root, itself); sorted by kind
    // text and code, without repeats. Throws the unavailable-resource failure when a root is not in
    // the catalog under its kind, or when the catalog lists a code twice.
    static std::vector<ExternalProjectResourceAccessRoot> resourceRequirements(
        const ExternalProjectResourcePreflightResult& preflight,
        const ResourceAccessCatalogSnapshot& catalog);

    // "resource_access_denied" "This resource is currently unavailable.", not retryable.
    static ProjectOperationFailure unavailableResourceFailure();

private:
    ProjectCopyImporting& repository_;
    ExternalProjectResourcePreflighting& resourcePreflight_;
    ResourceAccessCatalogLoading& resourceAccess_;
    ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::scene
