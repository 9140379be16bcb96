#pragma once

#include <cstddef>
#include <stop_token>

#include "Mirel/Dashboard/Content/DashboardCatalogSnapshot.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"

namespace mirel::dashboard {

// Lists the recent projects of the project library.
class DashboardProjectCatalog {
public:
    virtual ~DashboardProjectCatalog() = default;

    // Blocking; at most `limit` projects, newest first. Every problem but cancellation becomes a
    // warning of the snapshot; a stop request throws support::OperationCancelled.
    virtual DashboardCatalogSnapshot<DashboardProjectSummary> recentProjects(
        std::size_t limit, std::stop_token stop) = 0;
};

}  // namespace mirel::dashboard
