/*
 * Filters devices, compositions, templates and projects by a text query within one dashboard
 * section, and shows the hits as cards. searchDashboard() does the matching without touching a
 * widget and returns copies in the order of its input. The view stores the query, and refresh()
 * runs the search and builds the content anew each time, either an empty state or a block for each
 * kind with hits. The cards' callbacks own what they need, so they do not depend on the search
 * result, which lives only as long as refresh().
 */
#include "Mirel/Dashboard/Views/DashboardSearchResultsView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardRail.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;

bool contains(const QString& text, const QString& query) {
    // Qt finds an empty string in any text, so without this an empty query would match everything.
    // An empty text never matches either, which lets callers pass one for a missing value.
    if (text.isEmpty() || query.isEmpty()) {
        return false;
    }
    // Composed form on both sides makes an accented letter equal whether it is stored as one code
    // point or as a letter with a combining mark. Accents still count: "e" does not find "é".
    return text.normalized(QString::NormalizationForm_C)
        .contains(query.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

// The whole query has to occur in a single text. "blue tablet" is not found when one text holds
// "blue" and another "tablet". The search stops at the first hit, so an entry is listed once
// however many of its texts match.
bool matchesAny(const QString& query, std::initializer_list<QString> texts) {
    for (const QString& text : texts) {
        if (contains(text, query)) {
            return true;
        }
    }
    return false;
}

// Reads the value as UTF-8, as fromStdString() does.
QString searchableText(const std::string& value) {
    return QString::fromStdString(value);
}

}  // namespace

DashboardSearchMatches searchDashboard(
    DashboardDestination scope, const QString& query,
    const std::vector<catalog::DeviceResourceSummary>& devices,
    const std::vector<catalog::DeviceSceneResourceSummary>& compositions,
    const std::vector<DashboardTemplateSummary>& templates,
    const std::vector<DashboardProjectSummary>& projects) {
    DashboardSearchMatches matches;
    switch (scope) {
        // This scope has nothing to search, so its result is always empty and refresh() shows the
        // empty state.
        case DashboardDestination::home:
            break;
        case DashboardDestination::devices: {
            for (const auto& device : devices) {
                // Both the stored and the localized names are searched, so a device is found under
                // either.
                if (matchesAny(query,
                               {searchableText(device.model),
                                widgets::localizedDevice(device.id, device.model),
                                searchableText(device.manufacturer), searchableText(device.family),
                                widgets::localizedDeviceFamily(device.family)})) {
                    matches.devices.push_back(device);
                }
            }
            // The same for all compositions, so it is looked up once. As it is one of the searched
            // texts, a query contained in this word lists every composition.
            const QString kind = localized("dashboard.devices.compositions");
            for (const auto& composition : compositions) {
                if (matchesAny(
                        query,
                        {searchableText(composition.name),
                         widgets::localizedComposition(composition.id, composition.name),
                         searchableText(composition.source), kind,
                         localized("dashboard.search.deviceCount",
                                   {{"count", QString::number(composition.instanceCount)}})})) {
                    matches.compositions.push_back(composition);
                }
            }
            break;
        }
        case DashboardDestination::templates:
            for (const auto& summary : templates) {
                // The display name and the stored name are both tried, as they may differ.
                if (matchesAny(query,
                               {searchableText(summary.displayName()), searchableText(summary.name),
                                searchableText(summary.source)})) {
                    matches.templates.push_back(summary);
                }
            }
            break;
        case DashboardDestination::projects:
            for (const auto& project : projects) {
                const auto design = designPresentation(project);
                // A project without a design presentation passes an empty string here, which
                // contains() rejects, so only its name can match.
                if (matchesAny(query, {searchableText(project.name),
                                       design ? searchableText(design->title) : QString()})) {
                    matches.projects.push_back(project);
                }
            }
            break;
    }
    return matches;
}

DashboardSearchResultsView::DashboardSearchResultsView(const DashboardPageEnvironment& environment,
                                                       DashboardDestination scope, QWidget* parent)
    : DashboardPage(environment, parent), scope_(scope) {
    setObjectName(QStringLiteral("dashboard.search.results"));
}

void DashboardSearchResultsView::setQuery(const QString& query) {
    // Stored before refresh(), which reads the query from the member; later refreshes repeat the
    // same search on the current data.
    query_ = query;
    refresh();
}

void DashboardSearchResultsView::refresh() {
    // The old content goes first, since everything below appends to the column.
    clearContent();
    // Used when the environment has no catalog: devices and compositions then find nothing, while
    // templates and projects are still searched.
    static const std::vector<catalog::DeviceResourceSummary> kNoDevices;
    static const std::vector<catalog::DeviceSceneResourceSummary> kNoCompositions;
    const DashboardDeviceCatalogModel* catalog = environment_.catalog;
    const DashboardSearchMatches matches =
        searchDashboard(scope_, query_, catalog != nullptr ? catalog->devices() : kNoDevices,
                        catalog != nullptr ? catalog->compositions() : kNoCompositions,
                        environment_.model.templates(), environment_.model.recentProjects());
    const auto& actions = environment_.actions;
    if (matches.empty()) {
        column()->addWidget(makeSearchEmptyState(scope_, query_, actions.clearSearch, this));
        // Leaves before the stretch at the end, so the empty state is the only thing added to the
        // column.
        return;
    }
    const DashboardCardContext context = environment_.cardContext();
    // Creates a rail with a localized title and the number of hits, names it and adds it to the
    // column at once. The order of the calls below is therefore the order on the page.
    const auto rail = [this](const char* titleKey, std::size_t count, const char* name) {
        auto* result = new DashboardRail(
            {localized(titleKey),
             std::nullopt,
             localized("dashboard.search.results", {{"count", QString::number(count)}}),
             {},
             {}},
            false, this);
        result->setObjectName(QString::fromUtf8(name));
        column()->addWidget(result);
        return result;
    };
    if (!matches.devices.empty()) {
        DashboardRail* devices =
            rail("dashboard.search.devices", matches.devices.size(), "dashboard.search.devices");
        for (const auto& device : matches.devices) {
            devices->addItem(DashboardCards::device(
                DashboardDevicePresentation::catalog(device), context,
                [select = actions.selectDevice, device] {
                    if (select) {
                        select(device);
                    }
                },
                devices));
        }
    }
    if (!matches.compositions.empty()) {
        DashboardRail* compositions =
            rail("dashboard.devices.compositions", matches.compositions.size(),
                 "dashboard.search.compositions");
        for (const auto& composition : matches.compositions) {
            compositions->addItem(DashboardCards::composition(
                composition, context,
                [select = actions.selectComposition, composition] {
                    if (select) {
                        select(composition);
                    }
                },
                compositions));
        }
    }
    if (!matches.templates.empty()) {
        DashboardRail* templates = rail("dashboard.home.templates", matches.templates.size(),
                                        "dashboard.search.templates");
        for (const auto& summary : matches.templates) {
            templates->addItem(DashboardCards::templateCard(
                summary, context,
                [select = actions.selectTemplate, summary] {
                    if (select) {
                        select(summary);
                    }
                },
                templates));
        }
    }
    if (!matches.projects.empty()) {
        // Projects go into a wrapping grid under a heading of their own rather than into a rail,
        // and their cards take a second callback for deleting.
        auto* block = new QWidget(this);
        block->setObjectName(QStringLiteral("dashboard.search.projects"));
        auto* blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(12);
        auto* heading = new QLabel(localized("dashboard.search.projects"), block);
        heading->setFont(widgets::DashboardTypography::font(18, QFont::DemiBold));
        // palette() gives the label's current palette; the copy is changed and has to be set again
        // to take effect.
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
        heading->setPalette(palette);
        blockColumn->addWidget(heading);
        auto* grid = new DashboardResponsiveGrid(block);
        // The block and its grid are named by the block's heading.
        block->setAccessibleName(heading->text());
        grid->setAccessibleName(heading->text());
        for (const auto& project : matches.projects) {
            // Each card is made and placed right away, not through the grid's lazy builders, so a
            // long list of hits is built in full within this call.
            grid->addItem(DashboardCards::project(
                project, context,
                [open = actions.openProject, project] {
                    if (open) {
                        open(project);
                    }
                },
                [remove = actions.deleteProject, project] {
                    if (remove) {
                        remove(project);
                    }
                },
                grid));
        }
        blockColumn->addWidget(grid);
        column()->addWidget(block);
    }
    // Takes up the height left over, so the results stay at the top and are not spread down the
    // page.
    column()->addStretch(1);
}

}  // namespace mirel::dashboard
