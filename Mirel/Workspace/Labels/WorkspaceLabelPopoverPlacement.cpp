/*
 * Works out a popover's top-left corner in global coordinates and returns it; moving the popover
 * is left to the caller. The functions beside and below try the preferred side first, flip to the
 * anchor's opposite side on overflow and then clamp the result. A point found that way can go
 * through awayFromLabel, which shifts it off a slot's label. An invalid rectangle, which bounds
 * returns when it finds neither a visible window nor a screen, turns flipping and clamping off.
 */
#include "Mirel/Workspace/Labels/WorkspaceLabelPopoverPlacement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace mirel::workspace::WorkspaceLabelPopoverPlacement {

namespace {

// Moves `origin` so a rectangle of `size` lies inside `bounds` (its top-left corner wins when it
// is larger).
QPoint clamped(QPoint origin, const QSize& size, const QRect& bounds) {
    if (!bounds.isValid())
        return origin;
    // QRect::right() is left + width - 1, hence the + 1: with bounds 800 wide from 0 and a popover
    // 560 wide, the largest x is 240.
    origin.setX(std::max(bounds.left(), std::min(origin.x(), bounds.right() + 1 - size.width())));
    origin.setY(std::max(bounds.top(), std::min(origin.y(), bounds.bottom() + 1 - size.height())));
    return origin;
}

}  // namespace

QPoint beside(const QWidget& anchor, const QSize& size, const QRect& bounds, int gap,
              const QWidget* around) {
    const QRect frame(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    const QWidget& sides = around != nullptr ? *around : anchor;
    const QRect edges(sides.mapToGlobal(QPoint(0, 0)), sides.size());
    const int top = frame.center().y() - size.height() / 2;
    QPoint origin(edges.right() + 1 + gap, top);
    if (bounds.isValid() && origin.x() + size.width() > bounds.right() + 1)
        origin.setX(edges.left() - gap - size.width());
    return clamped(origin, size, bounds);
}

QPoint below(const QWidget& anchor, const QSize& size, const QRect& bounds, int gap,
             int horizontalOffset) {
    const QRect frame(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    QPoint origin(frame.center().x() + horizontalOffset - size.width() / 2,
                  frame.bottom() + 1 + gap);
    if (bounds.isValid() && origin.y() + size.height() > bounds.bottom() + 1)
        origin.setY(frame.top() - gap - size.height());
    return clamped(origin, size, bounds);
}

QPoint awayFromLabel(QPoint origin, const QSize& size, const QRect& bounds,
                     scene::SceneDirectionalLabelSlot slot) {
    using Slot = scene::SceneDirectionalLabelSlot;
    if (!bounds.isValid())
        return origin;
    switch (slot) {
        case Slot::top:
        case Slot::rightTop:
        case Slot::leftTop:
            // With bounds 800 high from 0 and an editor 480 high, y becomes 320, so the upper 320
            // pixels stay uncovered.
            origin.setY(bounds.bottom() + 1 - size.height());
            break;
        case Slot::bottom:
        case Slot::rightBottom:
        case Slot::leftBottom:
            origin.setY(bounds.top());
            break;
        case Slot::rightCenter:
        case Slot::leftCenter:
            break;
    }
    if (slot == Slot::rightTop || slot == Slot::rightCenter || slot == Slot::rightBottom)
        origin.setX(bounds.left());
    return clamped(origin, size, bounds);
}

QRect bounds(const QWidget& anchor, bool screenWide) {
    // The window's content, in global coordinates: never its title bar or frame.
    if (const QWidget* window = anchor.window();
        !screenWide && window != nullptr && window->isVisible())
        return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    // Reached for screenWide, and also when the anchor's window is not visible.
    if (QScreen* screen = anchor.screen())
        return screen->availableGeometry();
    return {};
}

}  // namespace mirel::workspace::WorkspaceLabelPopoverPlacement
