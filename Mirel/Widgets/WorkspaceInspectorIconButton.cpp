/*
 * Paints a square button whose look is worked out afresh on each paint from the side, the
 * selection, the hover state object and the pressed state. The setters store a value and request a
 * repaint; setSide also asks for a new layout, and setSelected also reports to assistive
 * technologies. The hover object is shared with no one: it watches this button, and paintEvent
 * reads its progress.
 */
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

#include <QAccessible>
#include <QPainter>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WorkspaceInspectorHoverSurface.h"

namespace mirel::widgets {

WorkspaceInspectorIconButton::WorkspaceInspectorIconButton(int side, QWidget* parent)
    : QAbstractButton(parent), side_(side), hover_(new WorkspaceInspectorHoverState(this)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setIconSize(QSize(16, 16));
}

void WorkspaceInspectorIconButton::setSide(int side) {
    if (side == side_)
        return;
    side_ = side;
    // The size hint is built from the side and the size policy is fixed, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

void WorkspaceInspectorIconButton::setSelected(bool selected) {
    // Set before the early return, so even setSelected(false) on a new button makes it a toggle.
    hasSelectionState_ = true;
    if (selected == isSelected_)
        return;
    isSelected_ = selected;
    update();
    // The state marks which flags changed, not their new values, so it is the same for selecting
    // and deselecting. The event goes out after isSelected_ is stored, so a reader asking back
    // gets the new value.
    QAccessible::State changed;
    changed.checked = true;
    changed.pressed = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

bool WorkspaceInspectorIconButton::isHovering() const {
    return hover_->isHovering();
}

qreal WorkspaceInspectorIconButton::currentOpacity() const {
    return isDown() ? kPressedOpacity : 1.0;
}

QSize WorkspaceInspectorIconButton::sizeHint() const {
    return QSize(side_, side_);
}

QSize WorkspaceInspectorIconButton::minimumSizeHint() const {
    return sizeHint();
}

void WorkspaceInspectorIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(currentOpacity());
    // Centred in case the layout gives more room: 40 wide with a side of 28 starts at x = 6.
    const QRectF square = QRectF((width() - side_) / 2.0, (height() - side_) / 2.0, side_, side_);
    WorkspaceInspectorHoverSurface::paint(painter, square, isSelected_,
                                          isEnabled() ? hover_->progress() : 0);
    if (hasFocus()) {
        // Keyboard focus is outlined like a focused switch.
        painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5),
                                WorkspaceInspectorHoverSurface::kCornerRadius,
                                WorkspaceInspectorHoverSurface::kCornerRadius);
    }
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const QRect target(QPoint(static_cast<int>(square.center().x() - size.width() / 2.0),
                                  static_cast<int>(square.center().y() - size.height() / 2.0)),
                           size);
        // Painted in Normal mode even while disabled, so Qt does not grey the icon.
        icon().paint(&painter, target, Qt::AlignCenter, QIcon::Normal,
                     isChecked() ? QIcon::On : QIcon::Off);
    } else if (!text().isEmpty()) {
        painter.setPen(palette().color(QPalette::Active, QPalette::ButtonText));
        painter.setFont(font());
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

}  // namespace mirel::widgets
