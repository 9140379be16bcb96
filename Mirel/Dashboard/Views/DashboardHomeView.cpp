/*
 * Rebuilds the home page's column on every refresh, choosing between one loading state, one
 * combined failure state, and separate device and template sections. The four catalog checks make
 * that choice from the lists and phases of the two models. A list with entries outranks its
 * model's phase, so content already loaded stays in place during a reload or after a failed one.
 * Cards and header buttons hold copies of the page's action callbacks and test them when used, so
 * an environment may leave some of them unset.
 */
#include "Mirel/Dashboard/Views/DashboardHomeView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardRail.h"
#include "Mirel/Dashboard/Views/DashboardRecentProjectRow.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using ModelKind = DashboardViewModel::Phase::Kind;
using CatalogKind = DashboardDeviceCatalogModel::Phase::Kind;
// Space kept above the recent rows for the 2-point lift and the focus ring of a hovered row.
constexpr int kRecentRowLiftRoom = 4;

}  // namespace

// Returns a new widget in every case, never null, so the caller can add it to a layout directly.
// The phase matters only while the list is empty: loading is tested first, then failure, and what
// remains is a catalog that really has no templates.
QWidget* makeDashboardTemplateSection(const DashboardPageEnvironment& environment,
                                      QWidget* parent) {
    // The retry handler keeps this reference, so the model has to outlive the returned widget.
    DashboardViewModel& model = environment.model;
    const auto retry = [&model] { model.reload(); };
    const ModelKind kind = model.phase().kind;
    if (model.templates().empty()) {
        if (kind == ModelKind::idle || kind == ModelKind::loading) {
            return new DashboardCenteredLoadingState(parent);
        }
        // The separate flag covers a model whose phase is not `failed` although its template
        // catalog did fail. Without it, that case would be shown as an empty catalog, with no way
        // to retry.
        if (kind == ModelKind::failed || model.hasTemplateCatalogFailure()) {
            return new DashboardCompactState(
                "exclamationmark.triangle", "dashboard.templates.unavailable",
                "dashboard.templates.unavailableRail", false, retry, parent);
        }
        return new DashboardCompactState("square.grid.2x2", "dashboard.templates.empty",
                                         "dashboard.templates.emptyDetail", false, {}, parent);
    }
    const auto& actions = environment.actions;
    auto* rail =
        new DashboardRail({localized("dashboard.home.templates"), std::nullopt, std::nullopt,
                           localized("dashboard.home.viewAllCount",
                                     {{"count", QString::number(model.templates().size())}}),
                           [show = actions.showDestination] {
                               if (show) {
                                   show(DashboardDestination::templates);
                               }
                           }},
                          true, parent);
    rail->setObjectName(QStringLiteral("dashboard.home.templates"));
    const DashboardCardContext context = environment.cardContext();
    // Each handler captures its own copy of the summary. A reference into the model's list could
    // dangle if the list were replaced before the card is clicked.
    for (const DashboardTemplateSummary& summary : model.templates()) {
        rail->addItem(DashboardCards::templateCard(
            summary, context,
            [select = actions.selectTemplate, summary] {
                if (select) {
                    select(summary);
                }
            },
            rail));
    }
    return rail;
}

DashboardHomeView::DashboardHomeView(const DashboardPageEnvironment& environment, QWidget* parent)
    : DashboardPage(environment, parent) {
    setObjectName(QStringLiteral("dashboard.home"));
}

// A missing catalog does not count as pending: no signal would ever end the wait, and the page
// would stay on its loading state.
bool DashboardHomeView::deviceCatalogIsPending() const {
    const DashboardDeviceCatalogModel* catalog = environment_.catalog;
    if (catalog == nullptr) {
        return false;
    }
    const CatalogKind kind = catalog->phase().kind;
    return catalog->devices().empty() &&
           (kind == CatalogKind::idle || kind == CatalogKind::loading);
}

// A missing catalog does count as unavailable here, so a template failure alone is then enough for
// the combined failure state.
bool DashboardHomeView::deviceCatalogIsUnavailable() const {
    const DashboardDeviceCatalogModel* catalog = environment_.catalog;
    return catalog == nullptr ||
           (catalog->devices().empty() && catalog->phase().kind == CatalogKind::failed);
}

bool DashboardHomeView::templateCatalogIsPending() const {
    const DashboardViewModel& model = environment_.model;
    const ModelKind kind = model.phase().kind;
    return model.templates().empty() && (kind == ModelKind::idle || kind == ModelKind::loading);
}

// This can be true together with `templateCatalogIsPending`, when the flag is set while an empty
// model is loading. `refresh` tests pending first, so loading wins.
bool DashboardHomeView::templateCatalogIsUnavailable() const {
    const DashboardViewModel& model = environment_.model;
    return model.templates().empty() &&
           (model.phase().kind == ModelKind::failed || model.hasTemplateCatalogFailure());
}

void DashboardHomeView::reloadResourceSections() {
    if (environment_.catalog != nullptr) {
        environment_.catalog->reload();
    }
    environment_.model.reload();
}

void DashboardHomeView::refresh() {
    clearContent();
    // One pending catalog holds back the whole page: with 12 devices listed and the templates
    // still loading, only the loading state appears. This keeps sections from popping in one after
    // the other.
    const bool pending = deviceCatalogIsPending() || templateCatalogIsPending();
    if (pending) {
        column()->addWidget(new DashboardCenteredLoadingState(this));
    } else if (deviceCatalogIsUnavailable() && templateCatalogIsUnavailable()) {
        column()->addWidget(new DashboardCompactState(
            "exclamationmark.triangle", "dashboard.home.unavailable",
            "dashboard.home.unavailableDetail", false, [this] { reloadResourceSections(); }, this));
    } else {
        // Without a catalog this adds nothing, and the template section becomes the first one.
        addDeviceSection();
        column()->addWidget(makeDashboardTemplateSection(environment_, this));
    }
    // Recent projects also follow the combined failure state, as they need neither catalog to be
    // listed.
    if (!pending) {
        addRecentSection();
    }
    // The stretch takes up spare height, so the sections stay at the top instead of spreading out.
    column()->addStretch(1);
}

void DashboardHomeView::addDeviceSection() {
    DashboardDeviceCatalogModel* catalog = environment_.catalog;
    if (catalog == nullptr) {
        return;
    }
    const CatalogKind kind = catalog->phase().kind;
    // A loaded catalog without devices passes this test and still gets its rail, whose header
    // leads to the device page.
    if (kind != CatalogKind::loaded && catalog->devices().empty()) {
        if (kind == CatalogKind::failed) {
            column()->addWidget(new DashboardCompactState(
                "exclamationmark.triangle", "dashboard.devices.unavailable",
                "dashboard.devices.unavailableDetail", false, [catalog] { catalog->reload(); },
                this));
        } else {
            column()->addWidget(new DashboardCenteredLoadingState(this));
        }
        return;
    }
    const auto& actions = environment_.actions;
    // The total counts compositions as well, although the cards below are made from devices only:
    // 12 devices and 5 compositions give 17.
    const std::size_t total = catalog->devices().size() + catalog->compositions().size();
    auto* rail = new DashboardRail(
        {localized("dashboard.home.devices"), std::nullopt, std::nullopt,
         localized("dashboard.home.viewAllCount", {{"count", QString::number(total)}}),
         [show = actions.showDestination] {
             if (show) {
                 show(DashboardDestination::devices);
             }
         }},
        true, this);
    rail->setObjectName(QStringLiteral("dashboard.home.devices"));
    const DashboardCardContext context = environment_.cardContext();
    for (const DashboardDevicePresentation& presentation :
         DashboardDevicePresentation::featured(catalog->devices())) {
        // The device is copied into the handler because `presentation` belongs to a temporary list
        // that is gone when the loop ends.
        rail->addItem(DashboardCards::device(
            presentation, context,
            [select = actions.selectDevice, device = presentation.device] {
                if (select) {
                    select(device);
                }
            },
            rail));
    }
    column()->addWidget(rail);
}

void DashboardHomeView::addRecentSection() {
    const auto& projects = environment_.model.recentProjects();
    if (projects.empty()) {
        return;
    }
    // The explicit type is needed because the literal 3 is an `int` while `size()` is unsigned.
    // Seven projects give 3 rows, two give 2.
    const std::size_t count = std::min<std::size_t>(3, projects.size());
    const auto& actions = environment_.actions;
    // The number beside the title is the count of rows shown, not of all projects: with seven
    // projects it reads 3.
    auto* section =
        new DashboardRail({localized("dashboard.home.recent"), QString::number(count), std::nullopt,
                           localized("dashboard.home.viewAll"),
                           [show = actions.showDestination] {
                               if (show) {
                                   show(DashboardDestination::projects);
                               }
                           },
                           16, QFont::Normal, 10 - kRecentRowLiftRoom, Qt::AlignVCenter},
                          false, this);
    section->setObjectName(QStringLiteral("dashboard.home.recent"));
    auto* rows = new QWidget(section);
    rows->setAccessibleName(localized("dashboard.home.recent"));
    auto* layout = new QHBoxLayout(rows);
    // Room above for a hovered row's lift and below for its shadow; the header's spacing gives
    // back the top margin, so the rows still sit 10 points under the title.
    layout->setContentsMargins(0, kRecentRowLiftRoom, 0, 16);
    layout->setSpacing(14);
    const DashboardCardContext context = environment_.cardContext();
    // Takes the projects from the front in the model's order; nothing is sorted here, so "most
    // recent" depends on the model keeping its list in that order.
    for (std::size_t index = 0; index < count; ++index) {
        const DashboardProjectSummary& project = projects[index];
        layout->addWidget(new DashboardRecentProjectRow(
            project, context,
            [open = actions.openProject, project] {
                if (open) {
                    open(project);
                }
            },
            rows));
    }
    layout->addStretch(1);
    section->layout()->addWidget(rows);
    column()->addWidget(section);
}

}  // namespace mirel::dashboard
