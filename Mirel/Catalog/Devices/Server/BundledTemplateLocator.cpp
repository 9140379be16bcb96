/*
 * Finds device and template payloads by asking the installed locator first, and for templates
 * falls back to a package folder shipped under the resources root.
 */
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"

#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"

namespace mirel::catalog {

BundledTemplateLocator::BundledTemplateLocator(
    std::optional<std::filesystem::path> resourcesRoot,
    std::shared_ptr<const InstalledResourceLocating> installed)
    : resourcesRoot_(std::move(resourcesRoot)), installed_(std::move(installed)) {}

std::optional<InstalledResourcePayload> BundledTemplateLocator::installedDevice(
    const std::string& resourceCode) const {
    // Devices have no shipped fallback here, so without an installed locator the answer is always
    // empty.
    return installed_ ? installed_->installedDevice(resourceCode) : std::nullopt;
}

std::optional<std::filesystem::path> BundledTemplateLocator::templatePayloadDirectory(
    const std::string& resourceCode, const std::string& releaseVersion) const {
    if (installed_) {
        if (auto payload = installed_->templatePayloadDirectory(resourceCode, releaseVersion)) {
            return payload;
        }
    }
    // The code is checked as a path component before it is joined to any path; both folders must
    // then exist.
    if (!resourcesRoot_ || !DeviceCatalogValueValidator::isSafeComponent(resourceCode) ||
        !CatalogFileReader::isDirectory(*resourcesRoot_, "Templates") ||
        !CatalogFileReader::isDirectory(*resourcesRoot_ / "Templates", resourceCode + ".mirel")) {
        return std::nullopt;
    }
    // A code "demo" gives "Templates/demo.mirel"; releaseVersion plays no part in this branch.
    return *resourcesRoot_ / "Templates" / (resourceCode + ".mirel");
}

}  // namespace mirel::catalog
