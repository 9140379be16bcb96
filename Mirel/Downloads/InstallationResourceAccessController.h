#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"
#include "Mirel/Downloads/InstallationResourceAccessStore.h"
#include "Mirel/Downloads/ResourceAccessSessionManaging.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"

namespace mirel::account {
class AccountFailure;
}

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::downloads {

class ResourceAccessServicing;
class ResourcePackageInstalling;

// The application's one front for downloadable devices and templates: keeps the store filled
// with the service's catalog, answers which item a code names and whether it is installed, and
// installs a resource on demand (credential, grant, package installer, check on disk). It has no
// state of its own and may be called from any worker thread.
class InstallationResourceAccessController final : public ResourceAccessSessionManaging,
                                                   public scene::ResourceAccessInstalling {
public:
    using Clock = std::function<ResourceTime()>;

    InstallationResourceAccessController(
        std::shared_ptr<ResourceAccessServicing> service,
        std::shared_ptr<InstallationResourceAccessStore> store,
        std::shared_ptr<ResourcePackageInstalling> packageInstaller, Clock now = {});

    InstallationResourceAccessStore& store() const { return *store_; }

    // Loads the catalog and stores it when the account session did not change meanwhile;
    // otherwise the AccountFailure cancelled "操作已取消。". Other failures pass through.
    ResourceAccessCatalogSnapshot refreshCatalog(std::stop_token stop);
    // The same, as the project layer sees a catalog.
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(
        std::stop_token stop) override;
    void resetSession() override;

    // From the stored catalog, without network traffic.
    std::optional<ResourceAccessCatalogItem> catalogItem(const std::string& resourceCode,
                                                         ResourceAccessKind kind) const;
    bool isResourceInstalled(const std::string& resourceCode, ResourceAccessKind kind) const;

    // A download credential against a freshly loaded catalog. Throws ProjectOperationFailure
    // (account failures are translated, a cancellation is the shared cancelled failure).
    ResourceAccessAuthorizationResult authorize(const ResourceAccessAuthorizationRequest& request,
                                                std::stop_token stop) override;

    // Installs the resource unless it already is. Throws ProjectOperationFailure, the
    // AccountFailure of a catalog load or grant exchange, the installer's failures, or
    // support::OperationCancelled.
    scene::ResourceInstallationResult installResource(
        const ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token stop) override;

    static scene::ProjectOperationFailure unavailableFailure();
    static scene::ProjectOperationFailure invalidAnswerFailure();
    static scene::ProjectOperationFailure accessNotVerifiedFailure(bool retryable = true);
    static scene::ProjectOperationFailure accountNotVerifiedFailure();
    static scene::ProjectOperationFailure installationNotVerifiedFailure();
    static scene::ProjectOperationFailure mapped(const account::AccountFailure& failure);

private:
    bool isInstalled(const ResourceAccessCatalogItem& item) const;
    ResourceAccessAuthorizationResult authorizeUntranslated(
        const ResourceAccessAuthorizationRequest& request, std::stop_token stop);

    std::shared_ptr<ResourceAccessServicing> service_;
    std::shared_ptr<InstallationResourceAccessStore> store_;
    std::shared_ptr<ResourcePackageInstalling> packageInstaller_;
    Clock now_;
};

// The device and template catalog's view of the served catalog, loaded through the controller.
class ServedResourceCatalog final : public catalog::ResourceCatalogRefreshing {
public:
    explicit ServedResourceCatalog(
        std::shared_ptr<InstallationResourceAccessController> controller);
    catalog::ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override;

private:
    std::shared_ptr<InstallationResourceAccessController> controller_;
};

}  // namespace mirel::downloads
