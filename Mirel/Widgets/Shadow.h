#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QImage;
class QPainter;

namespace mirel::widgets {

// Paints the soft shadow of a rounded rectangle (a circle when the radius is half its side), as
// a Gaussian-like blur of its shape, `offset` away, in `colour`. `blurRadius` is the blur's
// radius in logical pixels; the shadow reaches about 1.5 × blurRadius beyond the shape. The
// blurred image is cached per size, radius, colour and pixel ratio, so repainting a control
// costs one image draw. Main thread.
void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const QColor& colour, qreal blurRadius, QPointF offset);

// The soft shadow of any drawn layer: `layer` (premultiplied ARGB, its pixel ratio set) is taken
// by its alpha, blurred as above and tinted `colour`. The result is larger than the layer by
// shadowExtent(blurRadius) on every side and has the layer's pixel ratio; draw it at the layer's
// position minus that extent, plus the shadow's offset.
QImage layerShadow(const QImage& layer, const QColor& colour, qreal blurRadius);

// How far a shadow of `blurRadius` reaches beyond its shape, in logical pixels.
qreal shadowExtent(qreal blurRadius);

}  // namespace mirel::widgets
