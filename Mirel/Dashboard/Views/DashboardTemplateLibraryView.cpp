/*
 * Rebuilds the templates page from the view model on each refresh: a fixed "All" chip on top, then
 * either a single state widget or a headed grid of cards. The load phase is looked at only when
 * the template list is empty, so templates the model still holds stay on the page during a reload
 * or after a failed one. A card click goes out through the environment's action, while Retry goes
 * straight to the model.
 */
#include "Mirel/Dashboard/Views/DashboardTemplateLibraryView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardCard.h"
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"
#include "Mirel/Dashboard/Views/DashboardResponsiveGrid.h"
#include "Mirel/Dashboard/Views/DashboardStates.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {
using widgets::localized;
using ModelKind = DashboardViewModel::Phase::Kind;
}  // namespace

DashboardTemplateLibraryView::DashboardTemplateLibraryView(
    const DashboardPageEnvironment& environment, QWidget* parent)
    : DashboardPage(environment, parent) {
    setObjectName(QStringLiteral("dashboard.templates"));
}

void DashboardTemplateLibraryView::refresh() {
    clearContent();
    auto* scopeRow = new QHBoxLayout();
    auto* scope = new DashboardFilterPill(localized("dashboard.devices.filter.all"), true, this);
    // Disabled because this page has no other scope to switch to: the chip marks the scope and
    // takes no clicks.
    scope->setEnabled(false);
    scopeRow->addWidget(scope);
    scopeRow->addStretch(1);
    column()->addLayout(scopeRow);

    DashboardViewModel& model = environment_.model;
    const ModelKind kind = model.phase().kind;
    if (model.templates().empty()) {
        // Idle counts as loading, so a page built before the first load starts shows the spinner
        // and not the message that there are no templates.
        if (kind == ModelKind::idle || kind == ModelKind::loading) {
            column()->addWidget(new DashboardCenteredLoadingState(this));
        } else if (kind == ModelKind::failed) {
            // The handler captures the environment's model by reference, not a local object, so it
            // still works after refresh() has returned, for as long as the model lives.
            column()->addWidget(new DashboardCompactState(
                "exclamationmark.triangle", "dashboard.templates.unavailable",
                "dashboard.templates.unavailableDetail", false, [&model] { model.reload(); },
                this));
            // Takes up the height left under the one-line card and so keeps it at the top of the
            // page.
            column()->addStretch(1);
        } else {
            column()->addWidget(new DashboardLargeState(
                "square.grid.2x2", localized("dashboard.templates.empty"),
                localized("dashboard.templates.emptyDetail"), std::nullopt, std::nullopt, this));
        }
        return;
    }
    auto* section = new QWidget(this);
    auto* sectionColumn = new QVBoxLayout(section);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(12);
    auto* heading = new QLabel(localized("dashboard.templates.all"), section);
    heading->setFont(widgets::DashboardTypography::font(15));
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    heading->setPalette(palette);
    sectionColumn->addWidget(heading);
    auto* grid = new DashboardResponsiveGrid(section);
    grid->setObjectName(QStringLiteral("dashboard.templates.grid"));
    // The section and its grid are named by the section's heading.
    section->setAccessibleName(heading->text());
    grid->setAccessibleName(heading->text());
    const DashboardCardContext context = environment_.cardContext();
    for (const DashboardTemplateSummary& summary : model.templates()) {
        // The handler keeps its own copies of the action and the summary, because the loop
        // variable refers into the model's list, which may change while the card is still on
        // screen.
        grid->addItem(DashboardCards::templateCard(
            summary, context,
            [select = environment_.actions.selectTemplate, summary] {
                // Calling an empty std::function throws, so without this action in the environment
                // a click does nothing.
                if (select) {
                    select(summary);
                }
            },
            grid));
    }
    sectionColumn->addWidget(grid);
    column()->addWidget(section);
    column()->addStretch(1);
}

}  // namespace mirel::dashboard
