#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "Mirel/Dashboard/Content/DashboardTemplateCatalog.h"
#include "Mirel/Dashboard/Creation/BundledProjectTemplateDescriptorProviding.h"
#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogIndex.h"

namespace mirel::catalog {
class InstalledResourceLocating;
}

namespace mirel::dashboard {

// The project templates shipped in the application's "DashboardTemplates" folder: the manifest
// and every file it lists are verified once (the verified index is kept for the life of the
// catalog; a failed scan is tried again on the next call), then the dashboard's template list and
// each template's package for project creation are served from it. A template also installed as
// a downloaded resource is served from its installed copy, which must match the bundled digest.
//
// Calls are serialised: a second caller waits for a running scan and reuses its result.
class BundledDashboardTemplateCatalog final : public DashboardTemplateCatalog,
                                              public BundledProjectTemplateDescriptorProviding {
public:
    static constexpr std::string_view kFolderName = "DashboardTemplates";
    static constexpr std::string_view kPackID = "mirel.templates";
    static constexpr std::string_view kInstalledReleaseVersion = "1.0.0";

    // `catalogDirectory` none: the catalog has no folder. `installed` may be null (no installed
    // copies are looked for).
    BundledDashboardTemplateCatalog(std::optional<std::filesystem::path> resourceRoot,
                                    std::optional<std::filesystem::path> catalogDirectory,
                                    const catalog::InstalledResourceLocating* installed);
    // The catalog of the application's own resources folder (its root resolved once, since the
    // application may be reached through a link).
    static std::unique_ptr<BundledDashboardTemplateCatalog> shipped(
        const catalog::InstalledResourceLocating* installed);

    const std::optional<std::filesystem::path>& catalogDirectory() const {
        return catalogDirectory_;
    }

    DashboardCatalogSnapshot<DashboardTemplateSummary> templates(std::stop_token stop) override;
    // Nothing for an unsafe or unknown identifier; ProjectOperationFailure for a catalog that
    // cannot be read or verified, or an installed copy that does not match.
    std::optional<BundledProjectTemplateDescriptor> loadProjectTemplateDescriptor(
        const std::string& templateID, std::stop_token stop) override;

private:
    struct Empty {};
    using Cache = std::variant<Empty, BundledDashboardTemplateCatalogIndex,
                               BundledDashboardTemplateCatalogLoadError>;

    const BundledDashboardTemplateCatalogIndex& loadIndex(const std::stop_token& stop);
    BundledProjectTemplateDescriptor installedDescriptor(
        const std::filesystem::path& folder, const BundledProjectTemplateDescriptor& bundled,
        const std::stop_token& stop) const;

    std::optional<std::filesystem::path> resourceRoot_;
    std::optional<std::filesystem::path> catalogDirectory_;
    const catalog::InstalledResourceLocating* installed_;
    std::mutex mutex_;
    Cache cache_;
};

}  // namespace mirel::dashboard
