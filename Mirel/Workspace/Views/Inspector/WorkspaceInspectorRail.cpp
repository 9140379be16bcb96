/*
 * Draws a column of icon buttons, one per destination, and turns a click on one into
 * `destinationClicked`. A click does not move the highlight: that happens only when
 * `setSelectedDestination` is called, which hands the new state to each button. A button paints
 * itself from its selected flag and the value of its hover animation, and while the pointer is
 * over it shows a help bubble. That bubble is a child of the window, not of the button, so the
 * button has to place, hide and delete it itself.
 */
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorRail.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"

namespace mirel::workspace {

namespace {

// The whole cell takes clicks, not just the tile drawn in it, which leaves (40 - 32) / 2 = 4 free
// on each side.
constexpr int kCellSize = 40;
constexpr qreal kTileSize = 32;
constexpr qreal kTileRadius = 8;
constexpr int kSymbolSize = 16;
constexpr qreal kRailSelectedFillOpacity = 0.14;
constexpr qreal kHoverFillOpacity = 0.92;
// The bubble's trailing edge sits this far towards the leading side of the button's trailing
// edge, which puts it just outside the rail.
constexpr int kHelpOffset = 48;

}  // namespace

WorkspaceInspectorRailButton::WorkspaceInspectorRailButton(
    WorkspaceInspectorDestination destination, QWidget* parent)
    : QAbstractButton(parent), destination_(destination) {
    setObjectName(QStringLiteral("workspace.inspector.rail.%1")
                      .arg(QString::fromUtf8(toString(destination).data(),
                                             static_cast<int>(toString(destination).size()))));
    setFixedSize(kCellSize, kCellSize);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    hover_ = new widgets::InteractionAnimation(0, this);
    connect(hover_, &widgets::InteractionAnimation::valueChanged, this,
            qOverload<>(&QWidget::update));
    widgets::Localization::shared().track(this, [this] { updateTexts(); });
}

// The bubble lives in the window, above every control; it goes with its button.
WorkspaceInspectorRailButton::~WorkspaceInspectorRailButton() {
    // Being the window's child, the bubble would outlive the button. If the window has already
    // deleted it, the QPointer is null and the delete does nothing.
    delete help_.data();
}

void WorkspaceInspectorRailButton::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    updateTexts();
    update();
}

QSize WorkspaceInspectorRailButton::sizeHint() const {
    return {kCellSize, kCellSize};
}

void WorkspaceInspectorRailButton::updateTexts() {
    setAccessibleName(widgets::localized(titleKey(destination_)));
    setAccessibleDescription(widgets::localized(helpKey(destination_)));
    if (help_) {
        help_->setHelpText(widgets::localized(hoverHelpKey(destination_)));
    }
}

void WorkspaceInspectorRailButton::presentHelp(bool presented) {
    QWidget* window = this->window();
    // Built on the first hover and reused after that, which is why `updateTexts` refreshes an
    // existing bubble. A button that is its own window gets none.
    if (presented && help_.isNull() && window != this) {
        help_ = new widgets::WorkspaceImmediateHelpBubble(
            widgets::localized(hoverHelpKey(destination_)),
            widgets::WorkspaceImmediateHelpTextLayout::singleLine(), window);
    }
    if (help_.isNull()) {
        return;
    }
    if (presented) {
        // Worked out at each showing, as the text or the button's place may have changed. A cell
        // centred in the 56-wide rail spans 8 to 48, so its right edge less 48 is the rail's left
        // edge: a panel 100 wide then runs from -100 to 0 in rail coordinates.
        const QSize panel = help_->panelSize();
        const QPoint buttonTopLeft = mapTo(window, QPoint(0, 0));
        const QPoint topLeft(buttonTopLeft.x() + width() - kHelpOffset - panel.width(),
                             buttonTopLeft.y() + (height() - panel.height()) / 2);
        help_->setAnchor(QPointF(panel.width(), panel.height() / 2.0));
        help_->setGeometry(QRect(topLeft, panel).marginsAdded(help_->shadowMargins()));
        help_->raise();
    }
    help_->setPresented(presented);
}

void WorkspaceInspectorRailButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile((width() - kTileSize) / 2, (height() - kTileSize) / 2, kTileSize, kTileSize);
    QColor fill;
    if (selected_) {
        fill = widgets::withOpacity(widgets::Palette::workspaceAccent(), kRailSelectedFillOpacity);
    } else {
        // The hover value scales the opacity: at 0.5 it is 0.46, and at 0 the tile is invisible. A
        // selected button ignores hover.
        fill =
            widgets::withOpacity(widgets::Palette::control(), kHoverFillOpacity * hover_->value());
    }
    QPainterPath path;
    path.addRoundedRect(tile, kTileRadius, kTileRadius);
    painter.fillPath(path, fill);

    const QColor tint =
        selected_ ? widgets::Palette::workspaceAccent() : widgets::Palette::textPrimary();
    const QRect symbol(static_cast<int>(tile.center().x() - kSymbolSize / 2.0),
                       static_cast<int>(tile.center().y() - kSymbolSize / 2.0), kSymbolSize,
                       kSymbolSize);
    widgets::Icons::icon(railSymbolName(destination_), tint).paint(&painter, symbol);
}

void WorkspaceInspectorRailButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_->animateTo(1);
    presentHelp(true);
}

void WorkspaceInspectorRailButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_->animateTo(0);
    presentHelp(false);
}

void WorkspaceInspectorRailButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // The bubble does not hide along with the button, since it belongs to the window, so it is
    // dismissed here.
    presentHelp(false);
}

WorkspaceInspectorRail::WorkspaceInspectorRail(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("workspace.inspector.rail"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(8);
    layout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    for (auto destination : allWorkspaceInspectorDestinations()) {
        auto* button = new WorkspaceInspectorRailButton(destination, this);
        connect(button, &QAbstractButton::clicked, this,
                [this, destination] { Q_EMIT destinationClicked(destination); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        buttons_.push_back(button);
    }
    // The history button exists from the start and is only hidden, so showing it later keeps its
    // place in the column and needs no new connection.
    setShowsHistory(false);
    setSelectedDestination(selected_);
}

// Does not look at the buttons: the rule that hides history stands both here and in
// `setShowsHistory`, so the two must change together.
std::vector<WorkspaceInspectorDestination> WorkspaceInspectorRail::visibleSections(
    bool showsHistory) {
    std::vector<WorkspaceInspectorDestination> sections;
    for (auto destination : allWorkspaceInspectorDestinations()) {
        if (destination != WorkspaceInspectorDestination::history || showsHistory) {
            sections.push_back(destination);
        }
    }
    return sections;
}

void WorkspaceInspectorRail::setShowsHistory(bool showsHistory) {
    for (auto* button : buttons_) {
        if (button->destination() == WorkspaceInspectorDestination::history) {
            button->setVisible(showsHistory);
        }
    }
}

// Emits nothing, so it can be called from a `destinationClicked` handler without looping. Buttons
// whose state stays the same return early, so a switch repaints just the old and the new one.
void WorkspaceInspectorRail::setSelectedDestination(WorkspaceInspectorDestination destination) {
    selected_ = destination;
    for (auto* button : buttons_) {
        button->setSelected(button->destination() == destination);
    }
}

void WorkspaceInspectorRail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), widgets::Palette::workspace());
}

}  // namespace mirel::workspace
