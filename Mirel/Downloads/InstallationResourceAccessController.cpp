#include "Mirel/Downloads/InstallationResourceAccessController.h"

#include <set>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Downloads/MirelResourceWirePayloads.h"
#include "Mirel/Downloads/ResourceAccessServicing.h"
#include "Mirel/Downloads/ResourceAccessValidation.h"
#include "Mirel/Downloads/ResourceDownloadRecords.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::downloads {

namespace {

using account::AccountFailure;
using scene::ProjectOperationFailure;
using FailureCode = ProjectOperationFailure::Code;

ProjectOperationFailure denied(std::string message, bool retryable, std::string action) {
    return ProjectOperationFailure(FailureCode::resourceAccessDenied, std::move(message), retryable,
                                   true, std::nullopt, std::move(action));
}

// Refusals that mean the resource cannot be had at all (not worth retrying).
const std::set<std::string>& unavailableErrorCodes() {
    static const std::set<std::string> codes{
        "MIREL_RESOURCE_NOT_FOUND", "MIREL_RESOURCE_UNAVAILABLE", "MIREL_RESOURCE_DISABLED",
        "MIREL_RESOURCE_DEPENDENCY_DENIED"};
    return codes;
}

const ResourceAccessCatalogItem& availableItem(
    const InstallationResourceAccessStore::Snapshot& snapshot,
    const ResourceAccessAuthorizationRequest& request) {
    const auto item = snapshot.itemsByCode.find(request.resourceCode);
    if (item == snapshot.itemsByCode.end() || item->second.kind != request.kind ||
        item->second.availability != ResourceAvailability::published) {
        throw InstallationResourceAccessController::unavailableFailure();
    }
    return item->second;
}

}  // namespace

InstallationResourceAccessController::InstallationResourceAccessController(
    std::shared_ptr<ResourceAccessServicing> service,
    std::shared_ptr<InstallationResourceAccessStore> store,
    std::shared_ptr<ResourcePackageInstalling> packageInstaller, Clock now)
    : service_(std::move(service)),
      store_(std::move(store)),
      packageInstaller_(std::move(packageInstaller)),
      now_(now ? std::move(now) : Clock([] { return std::chrono::system_clock::now(); })) {}

ProjectOperationFailure InstallationResourceAccessController::unavailableFailure() {
    return denied("This resource is currently unavailable.", false,
                  "Choose another available resource.");
}

ProjectOperationFailure InstallationResourceAccessController::invalidAnswerFailure() {
    return denied("The resource authorization response is invalid.", true,
                  "Refresh resource access and retry.");
}

ProjectOperationFailure InstallationResourceAccessController::accessNotVerifiedFailure(
    bool retryable) {
    return denied("Mirel could not verify resource access.", retryable, "Try again later.");
}

ProjectOperationFailure InstallationResourceAccessController::accountNotVerifiedFailure() {
    return denied("Mirel could not verify the signed-in account.", true,
                  "Sign in to Mirel and try again.");
}

ProjectOperationFailure InstallationResourceAccessController::installationNotVerifiedFailure() {
    return denied("The downloaded resource failed installation verification.", true,
                  "Refresh resource access and retry.");
}

ProjectOperationFailure InstallationResourceAccessController::mapped(
    const AccountFailure& failure) {
    switch (failure.code) {
        case AccountFailure::Code::loginRequired:
        case AccountFailure::Code::sessionExpired:
            return accountNotVerifiedFailure();
        case AccountFailure::Code::cancelled:
            return scene::ProjectRequestValidator::cancelledFailure();
        default:
            return accessNotVerifiedFailure(failure.retryable);
    }
}

ResourceAccessCatalogSnapshot InstallationResourceAccessController::refreshCatalog(
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    const std::uint64_t generation = store_->snapshot().sessionGeneration;
    ResourceAccessCatalogSnapshot catalog = service_->loadResourceAccessCatalog(stop);
    support::throwIfCancelled(stop);
    if (!store_->replaceCatalog(catalog, generation)) {
        throw AccountFailure::cancelled();
    }
    return catalog;
}

scene::ResourceAccessCatalogSnapshot
InstallationResourceAccessController::refreshResourceAccessCatalog(std::stop_token stop) {
    return refreshCatalog(stop).projectView();
}

void InstallationResourceAccessController::resetSession() {
    store_->resetSession();
}

std::optional<ResourceAccessCatalogItem> InstallationResourceAccessController::catalogItem(
    const std::string& resourceCode, ResourceAccessKind kind) const {
    const InstallationResourceAccessStore::Snapshot snapshot = store_->snapshot();
    const auto item = snapshot.itemsByCode.find(resourceCode);
    if (item == snapshot.itemsByCode.end() || item->second.kind != kind) {
        return std::nullopt;
    }
    return item->second;
}

bool InstallationResourceAccessController::isResourceInstalled(const std::string& resourceCode,
                                                               ResourceAccessKind kind) const {
    const std::optional<ResourceAccessCatalogItem> item = catalogItem(resourceCode, kind);
    return item && isInstalled(*item);
}

bool InstallationResourceAccessController::isInstalled(
    const ResourceAccessCatalogItem& item) const {
    if (!packageInstaller_->isInstalled(item.resourceCode, item.releaseVersion, item.scope)) {
        return false;
    }
    // Dependencies ship in the same release as the resource that uses them.
    for (const std::string& dependency : item.dependencies) {
        if (!packageInstaller_->isInstalled(dependency, item.releaseVersion, std::nullopt)) {
            return false;
        }
    }
    return true;
}

ResourceAccessAuthorizationResult InstallationResourceAccessController::authorize(
    const ResourceAccessAuthorizationRequest& request, std::stop_token stop) {
    try {
        return authorizeUntranslated(request, stop);
    } catch (const support::OperationCancelled&) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    } catch (const AccountFailure& failure) {
        throw mapped(failure);
    }
}

ResourceAccessAuthorizationResult InstallationResourceAccessController::authorizeUntranslated(
    const ResourceAccessAuthorizationRequest& request, std::stop_token stop) {
    support::throwIfCancelled(stop);
    ResourceAccessValidation::validate(request);
    refreshCatalog(stop);
    const InstallationResourceAccessStore::Snapshot snapshot = store_->snapshot();
    const ResourceAccessCatalogItem item = availableItem(snapshot, request);
    const ResourceAccessServiceAuthorizationDecision decision =
        service_->authorizeResourceAccess(request, stop);
    support::throwIfCancelled(stop);
    if (decision.resourceCode != request.resourceCode || decision.operation != request.operation ||
        decision.catalogRevision < snapshot.catalogRevision ||
        !resourceAuthorizationDecisionIsValid(decision, request)) {
        throw invalidAnswerFailure();
    }
    if (!store_->install(decision, snapshot.sessionGeneration)) {
        throw scene::ProjectRequestValidator::cancelledFailure();
    }
    if (decision.errorCode) {
        if (unavailableErrorCodes().contains(*decision.errorCode)) {
            throw unavailableFailure();
        }
        throw accessNotVerifiedFailure(true);
    }
    if (decision.availability != ResourceAvailability::published ||
        decision.releaseVersion != item.releaseVersion) {
        throw invalidAnswerFailure();
    }
    return ResourceAccessAuthorizationResult{decision.resourceCode,
                                             *decision.releaseVersion,
                                             request.operation,
                                             decision.catalogRevision,
                                             decision.serverTime,
                                             decision.downloadCredential,
                                             decision.downloadCredentialExpiresAt};
}

scene::ResourceInstallationResult InstallationResourceAccessController::installResource(
    const ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    ResourceAccessValidation::validate(request);
    InstallationResourceAccessStore::Snapshot snapshot = store_->snapshot();
    if (!snapshot.hasLoadedCatalog || !snapshot.itemsByCode.contains(request.resourceCode)) {
        refreshCatalog(stop);
        snapshot = store_->snapshot();
    }
    const ResourceAccessCatalogItem item = availableItem(snapshot, request);
    if (isInstalled(item)) {
        return {item.resourceCode, item.releaseVersion, false};
    }
    const ResourceAccessAuthorizationResult credential = authorize(request, stop);
    if (credential.releaseVersion != item.releaseVersion || !credential.downloadCredential ||
        credential.downloadCredential->empty() || !credential.downloadCredentialExpiresAt ||
        *credential.downloadCredentialExpiresAt <= now_()) {
        throw accessNotVerifiedFailure();
    }
    const ResourceDownloadGrant grant = service_->redeemResourceDownload(
        request.resourceCode, *credential.downloadCredential, stop);
    if (grant.resourceCode != request.resourceCode || grant.releaseVersion != item.releaseVersion ||
        grant.catalogRevision < credential.catalogRevision || grant.expiresAt <= now_()) {
        throw accessNotVerifiedFailure();
    }
    packageInstaller_->install(
        grant,
        [&progress](const ResourceInstallationProgress& report) {
            if (progress) {
                progress(report);
            }
        },
        stop);
    support::throwIfCancelled(stop);
    bool verified = isInstalled(item);
    for (const ResourceDownloadObject& object : grant.objects) {
        verified = verified && packageInstaller_->isInstalled(object.resourceCode,
                                                              object.releaseVersion, std::nullopt);
    }
    if (!verified) {
        throw installationNotVerifiedFailure();
    }
    return {item.resourceCode, item.releaseVersion, true};
}

ServedResourceCatalog::ServedResourceCatalog(
    std::shared_ptr<InstallationResourceAccessController> controller)
    : controller_(std::move(controller)) {}

catalog::ResourceCatalogSnapshot ServedResourceCatalog::refreshResourceAccessCatalog(
    std::stop_token stop) {
    return controller_->refreshCatalog(stop).catalogView();
}

}  // namespace mirel::downloads
