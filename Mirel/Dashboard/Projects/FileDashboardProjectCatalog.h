#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "Mirel/Dashboard/Content/DashboardProjectCatalog.h"

namespace mirel::dashboard {

// The recent projects of the active project library folder: every package "<id>.mirel" is read
// through the light document reader, checked, summarised and sorted newest first. A package that
// cannot be used is skipped with a "project_package_damaged" warning; only cancellation fails a
// call. Reads the disk again on every call and never writes. Calls are serialised.
class FileDashboardProjectCatalog final : public DashboardProjectCatalog {
public:
    // The largest "project.json" a package may hold: 64 MiB.
    static constexpr std::uint64_t kMaximumDocumentBytes = 67'108'864;

    FileDashboardProjectCatalog(std::filesystem::path projectsDirectory,
                                std::filesystem::path thumbnailsDirectory);

    DashboardCatalogSnapshot<DashboardProjectSummary> recentProjects(std::size_t limit,
                                                                     std::stop_token stop) override;

    // "<projectID>-r<revision>-p720.png", the thumbnail file of one revision.
    static std::string thumbnailFileName(std::string_view projectID, std::int64_t revision);

private:
    // The summary of one package folder; throws when the package cannot be used.
    DashboardProjectSummary projectSummary(const std::filesystem::path& package) const;
    std::optional<DashboardPreviewReference> previewReference(const std::string& projectID,
                                                              std::int64_t revision) const;

    const std::filesystem::path projectsDirectory_;
    const std::filesystem::path thumbnailsDirectory_;
    std::mutex mutex_;
};

}  // namespace mirel::dashboard
