#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"

namespace mirel::dashboard {

enum class DashboardProjectStatus { saved, pending, exported };

// "saved", "pending", "exported"; back by exact match.
std::string_view toString(DashboardProjectStatus status);
std::optional<DashboardProjectStatus> dashboardProjectStatusFromString(std::string_view text);

// Prepared texts, picture and status that a project summary may carry in place of what is
// derived from the project itself. Every key is required.
struct DashboardProjectDesignPresentation {
    std::string title;
    std::string editedAt;
    std::string device;
    std::string deviceSystemImage;
    std::string canvas;
    DashboardProjectStatus status = DashboardProjectStatus::saved;
    std::string artworkName;

    // The bundled artwork: "dashboard-project-<artworkName>" at "Previews/Projects/<artworkName>".
    DashboardPreviewReference preview() const;

    friend bool operator==(const DashboardProjectDesignPresentation&,
                           const DashboardProjectDesignPresentation&) = default;
    // Throws scene::JSONDecodingFailure for a missing key, a wrong type or an unknown status.
    static DashboardProjectDesignPresentation fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The summary's design presentation; none when it carries none or it does not decode.
std::optional<DashboardProjectDesignPresentation> designPresentation(
    const DashboardProjectSummary& project);

// The preview of the template the project was made from: by its source template identifier when
// it names one, else by the one template whose display name equals the project's name.
std::optional<DashboardPreviewReference> sourceTemplatePreview(
    const DashboardProjectSummary& project, const std::vector<DashboardTemplateSummary>& templates);

}  // namespace mirel::dashboard
