#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>

namespace mirel::workspace {

// What the camera editing needs of the live canvas, implemented by the canvas: its size, a hit
// test for focus picking and a redraw request. Points are in the canvas view's coordinates
// (pixels from the top-left corner). Main thread only.
class CameraInteractionSurface {
public:
    virtual ~CameraInteractionSurface() = default;

    // The canvas view's size; empty while it has none.
    virtual QSizeF viewSize() const = 0;
    // The focus distance of the first scene object under `viewPoint`: the distance from the
    // camera to the hit point in the units of the camera's focus distance, when it is finite and
    // positive; none when nothing is hit, the point lies outside the view or the view is gone.
    virtual std::optional<double> hitTest(QPointF viewPoint) const = 0;
    // Draws a new frame soon (the camera changed).
    virtual void requestRedraw() = 0;
};

}  // namespace mirel::workspace
