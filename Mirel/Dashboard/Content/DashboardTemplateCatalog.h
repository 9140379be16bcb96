#pragma once

#include <stop_token>

#include "Mirel/Dashboard/Content/DashboardCatalogSnapshot.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"

namespace mirel::dashboard {

// Lists the templates the dashboard offers.
class DashboardTemplateCatalog {
public:
    virtual ~DashboardTemplateCatalog() = default;

    // Blocking. Implementations turn every problem but cancellation into an empty list with a
    // warning; a stop request throws support::OperationCancelled.
    virtual DashboardCatalogSnapshot<DashboardTemplateSummary> templates(std::stop_token stop) = 0;
};

}  // namespace mirel::dashboard
