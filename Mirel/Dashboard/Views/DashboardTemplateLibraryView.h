#pragma once

#include "Mirel/Dashboard/Views/DashboardPage.h"

namespace mirel::dashboard {

// The templates page: the "All" scope chip over a grid of every template card, or the loading,
// failure (with Retry) or "No Templates" state while there is none to show.
class DashboardTemplateLibraryView final : public DashboardPage {
    Q_OBJECT
public:
    explicit DashboardTemplateLibraryView(const DashboardPageEnvironment& environment,
                                          QWidget* parent = nullptr);

    void refresh() override;
};

}  // namespace mirel::dashboard
