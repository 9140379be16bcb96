/*
 * Imports a package copy in a fixed order: validate the request, preflight the package, work out
 * and install what it needs, then let the repository copy it. The preflight result drives all
 * later steps: its roots and devices decide what to install, and its resolved URL, document hash
 * and device ids go to the repository. Resource requirements are settled before the first install,
 * so a package with an unavailable root is refused before anything is installed or copied.
 */
#include "Mirel/Scene/Library/ImportMirelProjectCopyUseCase.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "Mirel/Scene/Library/ExternalProjectResourcePreflightResult.h"
#include "Mirel/Scene/Library/ExternalProjectResourcePreflighting.h"
#include "Mirel/Scene/Library/ImportMirelProjectCopyPersistenceRequest.h"
#include "Mirel/Scene/Library/ProjectCopyImporting.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogLoading.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {

ImportMirelProjectCopyUseCase::ImportMirelProjectCopyUseCase(
    ProjectCopyImporting& repository, ExternalProjectResourcePreflighting& resourcePreflight,
    ResourceAccessCatalogLoading& resourceAccess, ResourceAccessInstalling* resourceInstaller)
    : repository_(repository),
      resourcePreflight_(resourcePreflight),
      resourceAccess_(resourceAccess),
      resourceInstaller_(resourceInstaller) {}

ProjectOperationFailure ImportMirelProjectCopyUseCase::unavailableResourceFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceAccessDenied,
                                   "This resource is currently unavailable.",
                                   /*retryable=*/false, /*projectUnchanged=*/true, std::nullopt,
                                   "Choose another available resource.");
}

std::vector<ExternalProjectResourceAccessRoot> ImportMirelProjectCopyUseCase::resourceRequirements(
    const ExternalProjectResourcePreflightResult& preflight,
    const ResourceAccessCatalogSnapshot& catalog) {
    // Keys and pointers refer into the catalog's items, so the map must not outlive the catalog.
    std::map<std::string_view, const ResourceAccessCatalogItem*> itemsByCode;
    for (const ResourceAccessCatalogItem& item : catalog.items) {
        // A catalog that repeats a code cannot say which item a root means.
        if (!itemsByCode.emplace(item.resourceCode, &item).second) {
            throw unavailableResourceFailure();
        }
    }

    std::vector<ExternalProjectResourceAccessRoot> requirements = preflight.accessRoots;
    std::set<std::string_view> coveredDeviceCodes;
    for (const ExternalProjectResourceAccessRoot& root : preflight.accessRoots) {
        const auto found = itemsByCode.find(root.resourceCode);
        // The code alone is not enough: a root of kind device is refused when the catalog lists
        // its code as a template.
        if (found == itemsByCode.end() || found->second->kind != root.kind) {
            throw unavailableResourceFailure();
        }
        // Dependencies count as device codes already provided for. If template T depends on D1 and
        // the scene uses D1 and D2, only D2 is added, and the sorted result is D2 (device), then T
        // (template).
        coveredDeviceCodes.insert(found->second->dependencies.begin(),
                                  found->second->dependencies.end());
        if (root.kind == ResourceAccessKind::device) {
            coveredDeviceCodes.insert(root.resourceCode);
        }
    }
    for (const std::string& deviceID : preflight.deviceIDs) {
        if (!coveredDeviceCodes.contains(deviceID)) {
            // Only roots are looked up in the catalog. A device added here is passed on by its
            // code alone.
            requirements.push_back({deviceID, ResourceAccessKind::device});
        }
    }
    std::sort(requirements.begin(), requirements.end(), isOrderedBefore);
    // std::unique drops only neighbouring repeats, so the sort has to come first. It brings equal
    // entries together because it compares the same two fields as equality.
    requirements.erase(std::unique(requirements.begin(), requirements.end()), requirements.end());
    return requirements;
}

ProjectCreationResult ImportMirelProjectCopyUseCase::execute(
    const ImportMirelProjectCopyRequest& request, std::stop_token stop) const {
    const ImportMirelProjectCopyRequest validated = ProjectRequestValidator::validated(request);
    support::throwIfCancelled(stop);
    try {
        const ExternalProjectResourcePreflightResult preflight =
            resourcePreflight_.preflightExternalProjectResources({validated.sourceURL}, stop);
        support::throwIfCancelled(stop);

        // A package that needs no resources skips the catalog altogether, so a failing refresh
        // cannot stop its import.
        if (!preflight.deviceIDs.empty() || !preflight.accessRoots.empty()) {
            const ResourceAccessCatalogSnapshot catalog =
                resourceAccess_.refreshResourceAccessCatalog(stop);
            // Worked out even without an installer, so a root missing from the catalog still
            // refuses the import.
            const auto requirements = resourceRequirements(preflight, catalog);
            if (resourceInstaller_ != nullptr) {
                const ResourceAccessInstalling::ProgressHandler ignoreProgress =
                    [](const ResourceInstallationProgress&) {};
                for (const ExternalProjectResourceAccessRoot& requirement : requirements) {
                    // A stop between two installs ends the import there. Resources installed
                    // earlier in the loop are not removed here.
                    support::throwIfCancelled(stop);
                    resourceInstaller_->installResource(
                        {requirement.resourceCode, requirement.kind,
                         ResourceAccessOperation::importProject, validated.requestID},
                        ignoreProgress, stop);
                }
            }
        }
        support::throwIfCancelled(stop);

        ImportMirelProjectCopyPersistenceRequest persistence;
        // The URL is the one the preflight resolved, not the one requested, so the repository is
        // pointed at the package that was inspected. The hash below lets it notice a document that
        // has changed since.
        persistence.request = {preflight.sourceURL, validated.requestedName, validated.requestID};
        persistence.expectedSourceDocumentSHA256 = preflight.sourceDocumentSHA256;
        // These are the scene's own devices, not the wider list of requirements, which may also
        // hold templates and further roots.
        persistence.authorizedDeviceIDs = preflight.deviceIDs;
        return repository_.importProjectCopy(persistence, stop);
    } catch (const support::OperationCancelled&) {
        throw ProjectRequestValidator::cancelledFailure();
    }
}

}  // namespace mirel::scene
