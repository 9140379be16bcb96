#pragma once

#include <QWidget>
#include <functional>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"
#include "Mirel/Dashboard/Views/DashboardDestination.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"

class QVBoxLayout;

namespace mirel::dashboard {

class DashboardAccountPresenting;
class DashboardDeviceCatalogModel;
class DashboardViewModel;

// What a page asks of the dashboard when a card or a button is used.
struct DashboardPageActions {
    std::function<void(const catalog::DeviceResourceSummary&)> selectDevice;
    std::function<void(const catalog::DeviceSceneResourceSummary&)> selectComposition;
    std::function<void(const DashboardTemplateSummary&)> selectTemplate;
    std::function<void(const DashboardProjectSummary&)> openProject;
    std::function<void(const DashboardProjectSummary&)> deleteProject;
    std::function<void()> createProject;
    std::function<void()> importProject;
    std::function<void(DashboardDestination)> showDestination;
    std::function<void()> clearSearch;
};

// The models and services every page reads.
struct DashboardPageEnvironment {
    DashboardViewModel& model;
    DashboardDeviceCatalogModel* catalog = nullptr;
    DashboardAccountPresenting* account = nullptr;
    DashboardThumbnailLoader* loader = nullptr;
    DashboardPageActions actions;

    DashboardCardContext cardContext() const;
};

// One page of the dashboard's detail pane. It keeps its own view state (a filter, a layout) and
// rebuilds its content from the models on `refresh`, which the page host calls whenever a model
// it shows changes.
class DashboardPage : public QWidget {
    Q_OBJECT
public:
    explicit DashboardPage(const DashboardPageEnvironment& environment, QWidget* parent = nullptr);

    virtual void refresh() = 0;

    // Whether the content the last refresh replaced was the page's loading state (a loading state
    // that follows another one appears at once; a first one fades in).
    bool replacedLoadingState() const { return replacedLoadingState_; }

protected:
    // Deletes the content of the last refresh. A page-wide loading state that goes fades out over
    // whatever takes its place (also with reduced motion: a fade does not move), unless its
    // window has not been on the screen yet.
    void clearContent();
    QVBoxLayout* column() const { return column_; }

    const DashboardPageEnvironment& environment_;

private:
    void fadeOut(QWidget* leaving);

    QVBoxLayout* column_;
    bool replacedLoadingState_ = false;
};

}  // namespace mirel::dashboard
