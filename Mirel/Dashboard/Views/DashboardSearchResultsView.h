#pragma once

#include <QString>
#include <vector>

#include "Mirel/Dashboard/Views/DashboardPage.h"

namespace mirel::dashboard {

// What a search finds in one destination, in source order.
struct DashboardSearchMatches {
    std::vector<catalog::DeviceResourceSummary> devices;
    std::vector<catalog::DeviceSceneResourceSummary> compositions;
    std::vector<DashboardTemplateSummary> templates;
    std::vector<DashboardProjectSummary> projects;

    bool empty() const {
        return devices.empty() && compositions.empty() && templates.empty() && projects.empty();
    }
};

// Searches what the models hold: devices (model, manufacturer, family) and compositions (name,
// source, kind label, "<count> devices") on the devices page, templates (display name, name,
// source) on the templates page, projects (name, design title) on the projects page. A match is a
// case-insensitive containment of the whole query in canonically composed text; an empty query
// matches nothing.
DashboardSearchMatches searchDashboard(
    DashboardDestination scope, const QString& query,
    const std::vector<catalog::DeviceResourceSummary>& devices,
    const std::vector<catalog::DeviceSceneResourceSummary>& compositions,
    const std::vector<DashboardTemplateSummary>& templates,
    const std::vector<DashboardProjectSummary>& projects);

// The search results of a destination: a rail per group with matches, or the search empty state.
class DashboardSearchResultsView final : public DashboardPage {
    Q_OBJECT
public:
    DashboardSearchResultsView(const DashboardPageEnvironment& environment,
                               DashboardDestination scope, QWidget* parent = nullptr);

    void setQuery(const QString& query);
    const QString& query() const { return query_; }
    void refresh() override;

private:
    DashboardDestination scope_;
    QString query_;
};

}  // namespace mirel::dashboard
