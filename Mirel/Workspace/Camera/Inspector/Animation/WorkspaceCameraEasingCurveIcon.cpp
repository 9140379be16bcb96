/*
 * Strokes the progress curve of one easing preset into a fixed 24 × 16 widget, asking for the
 * points again on each paint, so no path is kept between paints.
 */
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingCurveIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresets.h"

namespace mirel::workspace {

WorkspaceCameraEasingCurveIcon::WorkspaceCameraEasingCurveIcon(
    scene::SceneCameraAnimationEasingPreset preset, QWidget* parent)
    : QWidget(parent), preset_(preset) {
    setFixedSize(24, 16);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName({});
}

void WorkspaceCameraEasingCurveIcon::paintEvent(QPaintEvent*) {
    const std::vector<QPointF> points =
        WorkspaceCameraEasingPresets::iconPoints(preset_, QSizeF(size()));
    // The path starts at the first point, so the list must hold at least one; the loop then goes
    // on from index 1.
    QPainterPath path(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(widgets::Palette::textSecondary(), 1.7);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(path);
}

}  // namespace mirel::workspace
