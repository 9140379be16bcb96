#pragma once

#include "Mirel/Dashboard/Views/DashboardPage.h"

namespace mirel::dashboard {

class DashboardRail;

// The home page: the device rail (featured models first), the template rail, then the three most
// recently changed projects; a centred loading state while either catalog still loads with
// nothing listed, and one combined failure state when both are unavailable.
class DashboardHomeView final : public DashboardPage {
    Q_OBJECT
public:
    explicit DashboardHomeView(const DashboardPageEnvironment& environment,
                               QWidget* parent = nullptr);

    void refresh() override;
    // Reloads the device catalog and the dashboard content.
    void reloadResourceSections();

private:
    bool deviceCatalogIsPending() const;
    bool deviceCatalogIsUnavailable() const;
    bool templateCatalogIsPending() const;
    bool templateCatalogIsUnavailable() const;
    void addDeviceSection();
    void addRecentSection();
};

// The home page's template rail, or its loading, failure or empty state.
QWidget* makeDashboardTemplateSection(const DashboardPageEnvironment& environment, QWidget* parent);

}  // namespace mirel::dashboard
