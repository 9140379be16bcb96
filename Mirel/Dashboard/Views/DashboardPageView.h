#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Views/DashboardDestination.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

class QScrollArea;
class QVBoxLayout;

namespace mirel::dashboard {

class DashboardCard;
class DashboardDeviceCatalogModel;
class DashboardThumbnailLoader;
class DashboardViewModel;

// What a page asks of the dashboard when a card or a button is used.
struct DashboardPageActions {
    std::function<void(const catalog::DeviceResourceSummary&)> selectDevice;
    std::function<void(const catalog::DeviceSceneResourceSummary&)> selectComposition;
    std::function<void(const DashboardTemplateSummary&)> selectTemplate;
    std::function<void(const DashboardProjectSummary&)> openProject;
    std::function<void(const DashboardProjectSummary&)> deleteProject;
    std::function<void()> browseDevices;
    std::function<void(DashboardDestination)> showDestination;
};

// One destination page of the dashboard, or the search results scoped to it: titled sections of
// cards in responsive grids (recent projects, devices, compositions, templates), with the
// loading, failure (with Retry) and empty states of each. Rebuilt from the models whenever they
// change.
class DashboardPageView final : public QWidget {
    Q_OBJECT
public:
    DashboardPageView(DashboardViewModel& model, DashboardThumbnailLoader* loader,
                      DashboardPageActions actions, QWidget* parent = nullptr);

    void setDestination(DashboardDestination destination);
    DashboardDestination destination() const { return destination_; }
    // A non-blank query shows the search results of the destination.
    void setSearchQuery(const QString& query);

    // The cards shown now, in order (tests and screenshots address them).
    std::vector<DashboardCard*> cards() const;

    void rebuild();

private:
    void addHeader(const QString& title, const QString& subtitle);
    void addSectionTitle(const QString& title, DashboardDestination target, bool showsButton);
    void addState(const QString& title, const QString& detail, std::function<void()> retry,
                  bool showsProgress);
    void addProjects(const std::vector<DashboardProjectSummary>& projects, std::size_t limit);
    void addDevices(const std::vector<catalog::DeviceResourceSummary>& devices, std::size_t limit);
    void addCompositions(const std::vector<catalog::DeviceSceneResourceSummary>& compositions,
                         std::size_t limit);
    void addTemplates(const std::vector<DashboardTemplateSummary>& templates, std::size_t limit);
    void buildHome();
    void buildDevices();
    void buildTemplates();
    void buildProjects();
    void buildSearch();
    bool projectsReady(bool showStates);
    bool devicesReady(bool showStates);

    DashboardViewModel& model_;
    DashboardDeviceCatalogModel* catalog_;
    DashboardThumbnailLoader* loader_;
    DashboardPageActions actions_;
    DashboardDestination destination_ = DashboardDestination::home;
    QString query_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    std::vector<DashboardCard*> cards_;
    bool rebuildQueued_ = false;
};

}  // namespace mirel::dashboard
