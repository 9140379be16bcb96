#pragma once

#include <stop_token>
#include <vector>

#include "Mirel/Dashboard/Content/DashboardContentWarning.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"

namespace mirel::dashboard {

class DashboardContentError;
class DashboardProjectCatalog;
class DashboardTemplateCatalog;

struct LoadDashboardContentRequest {
    // How many recent projects to return, 1 to 50.
    int recentLimit = 50;
};

struct DashboardContentResult {
    // In the project catalog's order.
    std::vector<DashboardProjectSummary> recentProjects;
    // In the template catalog's order.
    std::vector<DashboardTemplateSummary> templates;
    // The project catalog's warnings, then the template catalog's.
    std::vector<DashboardContentWarning> warnings;

    friend bool operator==(const DashboardContentResult&, const DashboardContentResult&) = default;
};

// Loads the recent projects and the templates at the same time and hands both lists, with their
// warnings, to the dashboard. Never returns before both catalog calls have ended.
class LoadDashboardContentUseCase {
public:
    static constexpr int kMaximumRecentLimit = 50;

    LoadDashboardContentUseCase(DashboardProjectCatalog& projectCatalog,
                                DashboardTemplateCatalog& templateCatalog);

    // Blocking; the template catalog runs on a thread of its own while the project catalog runs
    // on the caller's. Throws DashboardContentError: "invalid_argument" for a limit outside 1-50
    // (before anything else), "cancelled" when `stop` fires, a catalog's DashboardContentError
    // unchanged, "resource_unavailable" for any other catalog failure.
    DashboardContentResult execute(const LoadDashboardContentRequest& request,
                                   std::stop_token stop) const;

    static DashboardContentError invalidLimitError();
    static DashboardContentError cancelledError();
    static DashboardContentError unavailableError();

private:
    DashboardProjectCatalog& projectCatalog_;
    DashboardTemplateCatalog& templateCatalog_;
};

}  // namespace mirel::dashboard
