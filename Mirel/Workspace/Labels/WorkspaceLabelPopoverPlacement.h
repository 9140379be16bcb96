#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"

class QWidget;

namespace mirel::workspace {

// Where a popover of a label control opens, in global coordinates, kept inside `bounds`.
namespace WorkspaceLabelPopoverPlacement {

// Beside `anchor`, vertically centred on it: after the trailing edge of `around` (the anchor
// itself when null) when it fits there, else before its leading edge (an anchor near the window's
// right side opens towards the canvas).
QPoint beside(const QWidget& anchor, const QSize& size, const QRect& bounds, int gap = 6,
              const QWidget* around = nullptr);
// Below `anchor` with its centre under the anchor's (`horizontalOffset` from it), or above it when
// there is no room below.
QPoint below(const QWidget& anchor, const QSize& size, const QRect& bounds, int gap = 4,
             int horizontalOffset = 0);
// `origin` moved so that the editor of `slot`'s label does not cover that label on the canvas:
// below it for a label above the devices (the editor's bottom on the window's), above it for one
// below them, and over the canvas's leading side for a label on the devices' trailing side; kept
// inside `bounds`.
QPoint awayFromLabel(QPoint origin, const QSize& size, const QRect& bounds,
                     scene::SceneDirectionalLabelSlot slot);
// The content area of `anchor`'s window (without its title bar), or the available area of its
// screen when `screenWide`.
QRect bounds(const QWidget& anchor, bool screenWide);

}  // namespace WorkspaceLabelPopoverPlacement

}  // namespace mirel::workspace
