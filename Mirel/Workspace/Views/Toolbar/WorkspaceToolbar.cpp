/*
 * Lays out and paints the bar at the top of a workspace window from two rows of controls and a
 * centred title. Setters record a state and then call applyItemState, applyLabelStyle or
 * layoutItems, and the first two end in layoutItems, so the geometry is always worked out last.
 * The rows are in no layout of the toolbar itself, which is why each change of size, content or
 * visibility has to pass through layoutItems. Callbacks for the dashboard and agents are handed
 * straight to their controls, while a style picked from the context menu is applied here and then
 * announced by signal.
 */
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbar.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarControls.h"

namespace mirel::workspace {

namespace {

constexpr int kItemRowHeight = 44;
constexpr int kLeadingInset = 8;
constexpr int kTrailingInset = 8;
constexpr int kTitleMaximumWidth = 360;
constexpr int kTitleMargin = 12;
constexpr qreal kDimmedOpacity = 0.12;
constexpr qreal kTitlePixelSize = 13;

// Returns the row and hands its layout back through the reference parameter. The opacity effect
// sits on the row, so a single value dims all its controls together; applyItemState relies on it
// being there.
QWidget* makeItemRow(QWidget* parent, int spacing, QHBoxLayout*& layout) {
    auto* row = new QWidget(parent);
    row->setFixedHeight(kItemRowHeight);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    row->setGraphicsEffect(new QGraphicsOpacityEffect(row));
    return row;
}

}  // namespace

WorkspaceToolbar::WorkspaceToolbar(WorkspaceEditorPresentationModel& presentation, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.toolbar"));
    setFixedHeight(kHeight);

    leading_ = makeItemRow(this, 6, leadingLayout_);
    dashboard_ = new WorkspaceDashboardControl(leading_);
    agents_ = new WorkspaceAgentsControl(leading_);
    leadingLayout_->addWidget(dashboard_);
    leadingLayout_->addWidget(agents_);

    trailing_ = makeItemRow(this, 8, trailingLayout_);
    presentation_ = new WorkspaceEditorPresentationControl(presentation, trailing_);
    trailingLayout_->addWidget(presentation_);
    // The bar and its rows of controls are named for a reader in the interface language.
    widgets::Localization::shared().track(this, [this] {
        const QString name = widgets::localized("workspace.toolbar.accessibilityLabel");
        for (QWidget* part : {static_cast<QWidget*>(this), leading_, trailing_})
            part->setAccessibleName(name);
    });

    title_ = new QLabel(this);
    widgets::markAccessibleHeading(title_);
    // The project name is shown exactly as written.
    title_->setTextFormat(Qt::PlainText);
    title_->setObjectName(QStringLiteral("workspace.toolbar.title"));
    title_->setFont(widgets::Typography::font(kTitlePixelSize, QFont::Medium));
    QPalette titlePalette = title_->palette();
    titlePalette.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    title_->setPalette(titlePalette);
    title_->setAlignment(Qt::AlignCenter);
    title_->setAccessibleDescription(QString());
    title_->setGraphicsEffect(new QGraphicsOpacityEffect(title_));

    // Both calls come last: the style is applied to the buttons found among the children, and the
    // item state needs the opacity effects of both rows and the title.
    applyLabelStyle();
    applyItemState();
}

// The label may hold a shortened text after layoutItems, so the full name is kept in projectName_
// for later layouts and given separately as the accessible name.
void WorkspaceToolbar::setProjectName(const QString& name) {
    projectName_ = name;
    title_->setAccessibleName(name);
    layoutItems();
}

QString WorkspaceToolbar::projectName() const {
    return projectName_;
}

void WorkspaceToolbar::setAgentsPresented(bool presented) {
    agents_->setPresented(presented);
}

void WorkspaceToolbar::setOnToggleDashboard(std::function<void()> onToggleDashboard) {
    dashboard_->setOnToggleDashboard(std::move(onToggleDashboard));
}

void WorkspaceToolbar::setOnOpenAgents(std::function<void()> onOpenAgents) {
    agents_->setAction(std::move(onOpenAgents));
}

// Replaces the previous control, deleting it first, so the argument must be a different widget or
// null; null just removes it. The QPointer turns null if the control was destroyed elsewhere,
// which keeps the delete harmless.
void WorkspaceToolbar::setConversationControl(QWidget* control) {
    delete conversationControl_.data();
    conversationControl_ = control;
    if (control != nullptr) {
        control->setParent(leading_);
        // Index 0 puts the control ahead of the dashboard button.
        leadingLayout_->insertWidget(0, control);
        // Reparenting hides a widget, so it has to be shown again explicitly.
        control->show();
    }
    applyLabelStyle();
    layoutItems();
}

// Works like setConversationControl, with the same ownership and the same need for a different
// widget or null, but appends after the presentation control.
void WorkspaceToolbar::setExportControl(QWidget* control) {
    delete exportControl_.data();
    exportControl_ = control;
    if (control != nullptr) {
        control->setParent(trailing_);
        trailingLayout_->addWidget(control);
        control->show();
    }
    applyLabelStyle();
    layoutItems();
}

// Export and rendering are kept as separate flags, so ending one leaves whatever the other still
// requires in force.
void WorkspaceToolbar::setExportPresented(bool presented) {
    exportPresented_ = presented;
    applyItemState();
}

void WorkspaceToolbar::setRendering(bool rendering) {
    rendering_ = rendering;
    applyItemState();
}

bool WorkspaceToolbar::itemsShown() const {
    return !rendering_;
}

bool WorkspaceToolbar::itemsEnabled() const {
    return !rendering_ && !exportPresented_;
}

void WorkspaceToolbar::setLabelStyle(WorkspaceToolbarLabelStyle style) {
    if (style == labelStyle_) {
        return;
    }
    labelStyle_ = style;
    applyLabelStyle();
}

// Rendering hides the items, while an open export panel only dims and disables them. Disabling the
// row disables its controls without touching their own enabled flags.
void WorkspaceToolbar::applyItemState() {
    const bool enabled = itemsEnabled();
    for (QWidget* item : {leading_, trailing_, static_cast<QWidget*>(title_)}) {
        item->setVisible(!rendering_);
        item->setEnabled(enabled);
        // The cast is unchecked: every item in this list must have been given a
        // QGraphicsOpacityEffect at construction.
        static_cast<QGraphicsOpacityEffect*>(item->graphicsEffect())
            ->setOpacity(exportPresented_ ? kDimmedOpacity : 1);
        // Dimmed items are out of the accessibility tree: the export panel is the window's
        // content.
        widgets::setAccessibleHidden(item, exportPresented_);
    }
    // Must follow the visibility changes, because the room for the title depends on which rows are
    // visible.
    layoutItems();
}

// Searches the whole subtree, so contributed controls that are WorkspaceToolbarButtons take the
// style too; other widgets are left as they are. Calling it after adding a control brings the
// newcomer into line.
void WorkspaceToolbar::applyLabelStyle() {
    for (auto* button : findChildren<WorkspaceToolbarButton*>()) {
        button->setLabelStyle(labelStyle_);
    }
    layoutItems();
}

// Sizes the rows to their content first, since the title gets only what they leave.
void WorkspaceToolbar::layoutItems() {
    leading_->adjustSize();
    trailing_->adjustSize();
    const int rowTop = (height() - kItemRowHeight) / 2;
    leading_->move(kLeadingInset, rowTop);
    trailing_->move(width() - kTrailingInset - trailing_->width(), rowTop);

    // The name is centred on the toolbar and never runs into the item rows.
    const int leadingEdge = leading_->isVisible() ? leading_->geometry().right() + kTitleMargin : 0;
    const int trailingEdge =
        trailing_->isVisible() ? trailing_->geometry().left() - kTitleMargin : width();
    const int centre = width() / 2;
    // The narrower side decides, which keeps the title centred. With a width of 600, a leading row
    // of 200 and a trailing row of 100, the edges are 219 and 480 around a centre of 300, so
    // halfRoom is 81 and the title spans 162 from x 219. If a row reaches past the centre the
    // value is negative and the width becomes 0.
    const int halfRoom = std::min(centre - leadingEdge, trailingEdge - centre);
    const int titleWidth = std::max(0, std::min(kTitleMaximumWidth, 2 * halfRoom));
    title_->setText(title_->fontMetrics().elidedText(projectName_, Qt::ElideMiddle, titleWidth));
    title_->setGeometry(centre - titleWidth / 2, 0, titleWidth, height());
}

void WorkspaceToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), widgets::Palette::panel());
}

void WorkspaceToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutItems();
}

void WorkspaceToolbar::contextMenuEvent(QContextMenuEvent* event) {
    // Shown without a nested event loop: the toolbar may go while it shows (its window closed),
    // taking the menu with it; the menu deletes itself once closed.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const std::pair<WorkspaceToolbarLabelStyle, const char*> choices[] = {
        {WorkspaceToolbarLabelStyle::titleAndIcon, "workspace.toolbar.iconAndText"},
        {WorkspaceToolbarLabelStyle::iconOnly, "workspace.toolbar.iconOnly"},
        {WorkspaceToolbarLabelStyle::titleOnly, "workspace.toolbar.textOnly"},
    };
    // The menu is built afresh on each request, so its check marks come from the current style.
    for (const auto& [style, key] : choices) {
        QAction* action = menu->addAction(widgets::localized(key));
        action->setCheckable(true);
        action->setChecked(style == labelStyle_);
        // The style is captured by value because the array is gone by the time an action fires.
        // The signal follows even when the chosen style was already set, although setLabelStyle
        // then does nothing.
        connect(action, &QAction::triggered, this, [this, style = style] {
            setLabelStyle(style);
            Q_EMIT labelStyleChosen(style);
        });
    }
    menu->popup(event->globalPos());
}

}  // namespace mirel::workspace
