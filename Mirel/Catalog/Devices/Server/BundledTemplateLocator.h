#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"

namespace mirel::catalog {

// Installed downloads first; otherwise the templates the build ships, as project packages
// "Templates/<code>.mirel" of the resources folder (any release).
class BundledTemplateLocator final : public InstalledResourceLocating {
public:
    BundledTemplateLocator(std::optional<std::filesystem::path> resourcesRoot,
                           std::shared_ptr<const InstalledResourceLocating> installed);

    std::optional<InstalledResourcePayload> installedDevice(
        const std::string& resourceCode) const override;
    std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string& resourceCode, const std::string& releaseVersion) const override;

private:
    std::optional<std::filesystem::path> resourcesRoot_;
    std::shared_ptr<const InstalledResourceLocating> installed_;
};

}  // namespace mirel::catalog
