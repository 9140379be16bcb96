/*
 * Builds the projects page anew from the dashboard model on each refresh. The filter and the
 * layout are kept in members, not in widgets, so they survive the rebuild; each setter stores its
 * value and calls refresh(), and the pills, the layout switch and the button of the no-match state
 * all go through these setters. refresh() adds the controls if there are projects, then exactly
 * one body: a loading, failed, empty or no-match state, the table, or the grid. The free functions
 * decide which filters are offered and which projects one keeps, without touching the page.
 */
#include "Mirel/Dashboard/Views/DashboardProjectLibraryView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"
#include "Mirel/Dashboard/Views/DashboardProjectList.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;
using ModelKind = DashboardViewModel::Phase::Kind;

// The cards of the grid's first rows, made in the turn that builds the page.
constexpr std::size_t kCardsMadeAtOnce = 12;

// The grid/list switch: two symbol buttons on a highlighted rounded plate.
class LayoutToggle final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Paints just the plate. The buttons are child widgets, so they are drawn on top of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::dashboardHighlight());
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

}  // namespace

// The enum's value is the index into the names, so both must stay in the same order: pending is 2
// and gives "pending". A value outside the enum would read past the array. The names also form
// translation keys and object names in refresh(), so changing one changes those too.
std::string_view toString(DashboardProjectFilter filter) {
    static constexpr std::array<std::string_view, 4> kNames{"recent", "exported", "pending",
                                                            "favorite"};
    return kNames[static_cast<std::size_t>(filter)];
}

// The first project with a design presentation settles the answer, and the scan stops there. An
// empty list gives Recent alone.
std::vector<DashboardProjectFilter> visibleProjectFilters(
    const std::vector<DashboardProjectSummary>& projects) {
    for (const DashboardProjectSummary& project : projects) {
        if (designPresentation(project)) {
            return {kDashboardProjectFilters.begin(), kDashboardProjectFilters.end()};
        }
    }
    return {DashboardProjectFilter::recent};
}

// Returns copies in the order of the input, so the result does not depend on the model's list
// afterwards.
std::vector<DashboardProjectSummary> filteredProjects(
    DashboardProjectFilter filter, const std::vector<DashboardProjectSummary>& projects) {
    // Recent filters nothing out, not even projects without a design presentation.
    if (filter == DashboardProjectFilter::recent) {
        return projects;
    }
    std::vector<DashboardProjectSummary> kept;
    // Must come before the choice of status below, which treats whatever is not exported as
    // pending; Favorites would otherwise show the pending projects.
    if (filter == DashboardProjectFilter::favorite) {
        return kept;
    }
    // Just exported and pending can get this far.
    const DashboardProjectStatus wanted = filter == DashboardProjectFilter::exported
                                              ? DashboardProjectStatus::exported
                                              : DashboardProjectStatus::pending;
    for (const DashboardProjectSummary& project : projects) {
        const auto design = designPresentation(project);
        // A project without a design presentation has no status to compare and is left out of both
        // filters.
        if (design && design->status == wanted) {
            kept.push_back(project);
        }
    }
    return kept;
}

// Sets just the object name; the content of the page is made in refresh().
DashboardProjectLibraryView::DashboardProjectLibraryView(
    const DashboardPageEnvironment& environment, QWidget* parent)
    : DashboardPage(environment, parent) {
    setObjectName(QStringLiteral("dashboard.projects.library"));
}

// Rebuilds the page even if the filter is the one already selected.
void DashboardProjectLibraryView::setSelectedFilter(DashboardProjectFilter filter) {
    filter_ = filter;
    refresh();
}

void DashboardProjectLibraryView::setLayoutMode(DashboardProjectLayout layout) {
    layout_ = layout;
    refresh();
}

// The look of both buttons is fixed from layout_ when they are made. A click does not restyle
// them: it goes through setLayoutMode() to refresh(), which makes a new switch.
QWidget* DashboardProjectLibraryView::makeLayoutToggle() {
    auto* toggle = new LayoutToggle(this);
    toggle->setObjectName(QStringLiteral("dashboard.projects.layout"));
    toggle->setAccessibleName(localized("dashboard.projects.layout"));
    auto* row = new QHBoxLayout(toggle);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    // Here key is the translation key of the button's accessible name and tooltip, and name is its
    // object name. Everything is captured by reference, which is fine because the lambda is called
    // just within this function.
    const auto add = [&](DashboardProjectLayout mode, const char* symbol, const char* key,
                         const char* name) {
        auto* button = new QToolButton(toggle);
        const bool current = layout_ == mode;
        button->setObjectName(QString::fromUtf8(name));
        button->setAccessibleName(localized(key));
        button->setToolTip(button->accessibleName());
        button->setCheckable(true);
        button->setChecked(current);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(26, 26);
        button->setIconSize(QSize(14, 14));
        button->setIcon(widgets::Icons::icon(
            symbol, current ? Palette::dashboardTextPrimary() : Palette::dashboardTextSecondary()));
        button->setStyleSheet(current ? QStringLiteral("QToolButton { background: white; border: "
                                                       "none; border-radius: 6px; }")
                                      : QStringLiteral("QToolButton { background: transparent; "
                                                       "border: none; border-radius: 6px; }"));
        widgets::applyDashboardPlainButtonStyle(*button, 6,
                                                widgets::DashboardButtonHoverTone::standard);
        // Connected to clicked, which setChecked() does not emit; a connection to toggled could
        // turn a change made in code into another refresh. The mode is captured by value, since
        // the handler outlives this call.
        connect(button, &QToolButton::clicked, this, [this, mode] { setLayoutMode(mode); });
        row->addWidget(button);
    };
    add(DashboardProjectLayout::grid, "square.grid.2x2", "dashboard.projects.layout.grid",
        "dashboard.projects.layout.grid");
    add(DashboardProjectLayout::list, "list.bullet", "dashboard.projects.layout.list",
        "dashboard.projects.layout.list");
    return toggle;
}

// The old content has to go first, because everything below is appended to the page's column. Each
// of the states without projects to show returns early, so the code at the end runs just for the
// table and the grid.
void DashboardProjectLibraryView::refresh() {
    clearContent();
    DashboardViewModel& model = environment_.model;
    const auto& projects = model.recentProjects();
    const auto& actions = environment_.actions;
    // Depends on the unfiltered list, so the pills stay when the selected filter matches nothing
    // and the user can choose another one.
    if (!projects.empty()) {
        auto* controls = new QWidget(this);
        controls->setAccessibleName(localized("dashboard.filtersAccessibilityLabel"));
        controls->setFixedHeight(36);
        auto* row = new QHBoxLayout(controls);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (DashboardProjectFilter filter : visibleProjectFilters(projects)) {
            auto* pill = new DashboardFilterPill(
                localized("dashboard.projects.filter." + std::string(toString(filter))),
                filter == filter_, controls);
            // data() can be read as a null-terminated string here because toString() returns views
            // of whole string literals.
            pill->setObjectName(QStringLiteral("dashboard.projects.filter.") +
                                QString::fromUtf8(toString(filter).data()));
            // The filter is copied into the handler, since the loop variable is gone by the time
            // of a click.
            connect(pill, &DashboardFilterPill::clicked, this,
                    [this, filter] { setSelectedFilter(filter); });
            row->addWidget(pill);
        }
        // The stretch takes the free width and pushes the layout switch to the trailing edge; the
        // spacing keeps a gap when the row is narrow.
        row->addStretch(1);
        row->addSpacing(12);
        row->addWidget(makeLayoutToggle());
        column()->addWidget(controls);
    }

    const ModelKind kind = model.phase().kind;
    // The phase matters just while there are no projects. If the model is loading or has failed
    // but still holds projects, they stay on the page.
    if (projects.empty()) {
        // Idle is shown as loading, so a page built before loading begins does not claim that
        // there are no projects.
        if (kind == ModelKind::idle || kind == ModelKind::loading) {
            column()->addWidget(new DashboardCenteredLoadingState(this));
        } else if (kind == ModelKind::failed) {
            // The retry handler holds a reference to the model, which must therefore outlive the
            // button.
            column()->addWidget(new DashboardLargeState(
                "exclamationmark.triangle", localized("dashboard.projects.unavailable"),
                localized("dashboard.projects.unavailableDetail"),
                DashboardLargeState::Button{localized("dashboard.state.retry"),
                                            [&model] { model.reload(); }},
                std::nullopt, this));
        } else {
            auto* empty =
                new DashboardProjectsEmptyState(actions.createProject, actions.importProject, this);
            // Raises the minimum of 520 that the empty state sets in its own constructor.
            empty->setMinimumHeight(660);
            column()->addWidget(empty);
        }
        return;
    }
    // The list is not empty here, so an empty result below means that the filter matched nothing.
    const auto filtered = filteredProjects(filter_, projects);
    if (filtered.empty()) {
        column()->addWidget(new DashboardLargeState(
            "line.3.horizontal.decrease.circle", localized("dashboard.projects.noMatch"),
            localized("dashboard.projects.noMatchDetail"),
            DashboardLargeState::Button{
                // Recent keeps every project, so this leads out of the no-match state as long as
                // the model has projects.
                localized("dashboard.projects.viewRecent"),
                [this] { setSelectedFilter(DashboardProjectFilter::recent); }},
            std::nullopt, this));
        return;
    }
    const DashboardCardContext context = environment_.cardContext();
    if (layout_ == DashboardProjectLayout::list) {
        // The table makes all its rows in its constructor, unlike the grid, which is given
        // builders.
        column()->addWidget(new DashboardProjectList(filtered, context, actions.openProject,
                                                     actions.deleteProject, this));
    } else {
        auto* grid = new DashboardResponsiveGrid(this);
        grid->setObjectName(QStringLiteral("dashboard.projects.grid"));
        grid->setAccessibleName(localized("dashboard.projects.title"));
        // Each card takes a millisecond or two to make: those of the first screen are made now,
        // the others in the next turns, so the page shows within a frame or two.
        std::vector<DashboardResponsiveGrid::ItemBuilder> cards;
        cards.reserve(filtered.size());
        for (const DashboardProjectSummary& project : filtered) {
            // Builders can run after this function has returned, when the filtered list is gone.
            // Each one therefore owns copies of its project, the context and the two actions, and
            // gets the card's parent as an argument.
            cards.push_back([project, context, open = actions.openProject,
                             remove = actions.deleteProject](QWidget* parent) -> QWidget* {
                return DashboardCards::project(
                    project, context,
                    [open, project] {
                        // The action may be unset; the click then does nothing.
                        if (open) {
                            open(project);
                        }
                    },
                    [remove, project] {
                        if (remove) {
                            remove(project);
                        }
                    },
                    parent);
            });
        }
        // With 30 projects, 12 cards are made now and 18 are left for later turns; with 12 or
        // fewer nothing is left over.
        grid->addItemsLazily(std::move(cards), kCardsMadeAtOnce);
        column()->addWidget(grid);
    }
    // Keeps the table or grid at the top of a tall page. The states returned earlier and have no
    // such stretch below them, so they can use the height that is left.
    column()->addStretch(1);
}

}  // namespace mirel::dashboard
