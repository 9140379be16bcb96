#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Catalog/Devices/Ports/InstalledResourceLocating.h"
#include "Mirel/Repository/Library/MirelInstalledResourceLocator.h"

namespace mirel::app {

// The user's installed downloads as the device catalog, the template catalogs and the project
// repository look them up, all through the resource downloads' one installed-resource locator
// (downloads::MirelInstalledResourceLocator) over the per-user "Mirel" folder. A device asked
// for without a release is the highest release installed (numeric dotted comparison). Never
// fails; reads metadata only; any thread.
class DownloadedResourceLocations final : public catalog::InstalledResourceLocating {
public:
    // `mirelFolder` is the per-user "Mirel" folder (support::applicationSupportDirectory()).
    explicit DownloadedResourceLocations(std::filesystem::path mirelFolder);

    std::optional<catalog::InstalledResourcePayload> installedDevice(
        const std::string& resourceCode) const override;
    std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string& resourceCode, const std::string& releaseVersion) const override;

    // The same lookups under the project repository's port.
    const repository::MirelInstalledResourceLocator& repositoryLocator() const {
        return repositoryLocator_;
    }

private:
    class RepositoryLocator final : public repository::MirelInstalledResourceLocator {
    public:
        explicit RepositoryLocator(const DownloadedResourceLocations& owner) : owner_(owner) {}
        std::optional<std::filesystem::path> templatePayloadDirectory(
            std::string_view resourceCode, std::string_view releaseVersion) const override;

    private:
        const DownloadedResourceLocations& owner_;
    };

    std::filesystem::path mirelFolder_;
    RepositoryLocator repositoryLocator_{*this};
};

}  // namespace mirel::app
