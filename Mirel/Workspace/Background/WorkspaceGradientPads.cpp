/*
 * Supplies what the two gradient pads add to WorkspaceInspectorPointPad: a backdrop, an accessible
 * value and stepwise adjustment. The base holds the pair of points, so setGradient passes them on,
 * and painting, text and adjustment read them back through firstPoint and secondPoint. An
 * adjustment first cancels any drag, then works out a new pair and gives it to previewOnce. Points
 * are fractions of the pad area with y growing downwards, so (0.5, 1) is the middle of the bottom
 * edge.
 */
#include "Mirel/Workspace/Background/WorkspaceGradientPads.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::workspace {

using scene::SceneBackgroundColor;
using scene::SceneBackgroundPoint;

namespace {

QColor gradientPadColor(const SceneBackgroundColor& c) {
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                            static_cast<float>(c.blue), static_cast<float>(c.alpha));
}

QPointF qPoint(SceneBackgroundPoint p) {
    return {p.x, p.y};
}

QColor secondaryStyle(float opacity) {
    QColor colour = widgets::Palette::textSecondary();
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

QPainterPath canvasShape(const QRectF& canvas) {
    QPainterPath path;
    path.addRoundedRect(canvas, 7, 7);
    return path;
}

// Degrees from the first to the second point, 0…360, clockwise on screen.
double angleDegrees(QPointF from, QPointF to) {
    // With y growing downwards, atan2 turns clockwise: (0.5, 0) to (0.5, 1) gives 90, and the
    // reverse gives -90, which becomes 270. Two equal points give 0, since atan2(0, 0) is 0.
    double a = std::atan2(to.y() - from.y(), to.x() - from.x()) * 180.0 / std::numbers::pi;
    if (a < 0)
        a += 360;
    return a;
}

}  // namespace

// MARK: - Direction

const std::array<WorkspaceGradientDirectionControl::Points, 8>
    WorkspaceGradientDirectionControl::kAccessibleDirections{{
        {{0, 0.5}, {1, 0.5}},
        {{0, 0}, {1, 1}},
        {{0.5, 0}, {0.5, 1}},
        {{1, 0}, {0, 1}},
        {{1, 0.5}, {0, 0.5}},
        {{1, 1}, {0, 0}},
        {{0.5, 1}, {0.5, 0}},
        {{0, 1}, {1, 0}},
    }};

WorkspaceGradientDirectionControl::WorkspaceGradientDirectionControl(Callbacks callbacks,
                                                                     QWidget* parent)
    : WorkspaceInspectorPointPad(std::move(callbacks), parent) {
    widgets::Localization::shared().track(
        this, [this] { setAccessibleName(widgets::localized("workspace.background.direction")); });
}

void WorkspaceGradientDirectionControl::setGradient(SceneBackgroundPoint start,
                                                    SceneBackgroundPoint end,
                                                    const SceneBackgroundColor& startColor,
                                                    const SceneBackgroundColor& endColor) {
    setPoints(qPoint(start), qPoint(end));
    setHandleColors(gradientPadColor(startColor), gradientPadColor(endColor));
}

int WorkspaceGradientDirectionControl::nearestAccessibleDirectionIndex() const {
    const double a = angleDegrees(firstPoint(), secondPoint());
    int best = 0;
    double bestDistance = 361;
    for (int k = 0; k < 8; ++k) {
        // The distance is taken the short way round the circle: at 350° index 0 differs by 350,
        // which counts as 10, so it beats index 7 (315°) at 35.
        const double r = std::fmod(std::abs(a - 45.0 * k), 360.0);
        const double distance = std::min(r, 360 - r);
        if (distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

QString WorkspaceGradientDirectionControl::accessibleValueText() const {
    // The modulo comes after the rounding, because 359.6 rounds to 360 and has to read as 0.
    const long degrees = std::lround(angleDegrees(firstPoint(), secondPoint())) % 360;
    return QString::number(degrees) + QChar(0x00B0);
}

void WorkspaceGradientDirectionControl::accessibleAdjust(int direction) {
    cancelDrag();
    if (direction != 1 && direction != -1)
        return;
    // Adding 8 keeps the left operand of % from going negative: a step of -1 from index 0 gives 7,
    // where -1 % 8 would be -1. The step starts from the nearest eighth, so 50° with +1 goes from
    // index 1 to 2, which is 90°.
    const int index = (nearestAccessibleDirectionIndex() + direction + 8) % 8;
    const auto& [start, end] = kAccessibleDirections[static_cast<std::size_t>(index)];
    previewOnce(qPoint(start), qPoint(end));
}

void WorkspaceGradientDirectionControl::paintBackdrop(QPainter& painter, const QRectF& canvas) {
    painter.fillPath(canvasShape(canvas), secondaryStyle(0.16F));
    painter.setPen(QPen(secondaryStyle(1), 1.5));
    painter.drawLine(displayPoint(firstPoint()), displayPoint(secondPoint()));
}

// MARK: - Radial geometry

WorkspaceRadialGeometryControl::WorkspaceRadialGeometryControl(Callbacks callbacks, QWidget* parent)
    : WorkspaceInspectorPointPad(std::move(callbacks), parent) {
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(widgets::localized("workspace.background.radialGeometry"));
    });
}

void WorkspaceRadialGeometryControl::setGradient(SceneBackgroundPoint center,
                                                 SceneBackgroundPoint radius,
                                                 const SceneBackgroundColor& startColor,
                                                 const SceneBackgroundColor& endColor) {
    startColor_ = gradientPadColor(startColor);
    endColor_ = gradientPadColor(endColor);
    setPoints(qPoint(center), qPoint(radius));
    setHandleColors(startColor_, endColor_);
}

QString WorkspaceRadialGeometryControl::accessibleValueText() const {
    const auto number = [](double value) { return QString::number(value, 'g', 3); };
    return number(firstPoint().x()) + QStringLiteral(", ") + number(firstPoint().y()) +
           QStringLiteral(" \u2192 ") + number(secondPoint().x()) + QStringLiteral(", ") +
           number(secondPoint().y());
}

void WorkspaceRadialGeometryControl::accessibleAdjust(int direction) {
    cancelDrag();
    if (direction != 1 && direction != -1)
        return;
    const auto clampWide = [](QPointF p) {
        return QPointF(std::clamp(p.x(), -2.0, 3.0), std::clamp(p.y(), -2.0, 3.0));
    };
    const QPointF centre = clampWide(firstPoint());
    const QPointF radius = clampWide(secondPoint());
    const QPointF offset = radius - centre;
    const double length = std::hypot(offset.x(), offset.y());
    // One step changes the length by 0.05 and keeps the direction: centre (0.5, 0.5) with radius
    // point (0.5, 0.8) and +1 goes from 0.3 to 0.35, so the point moves to (0.5, 0.85). The lower
    // bound keeps the radius from collapsing onto the centre.
    const double newLength = std::clamp(length + 0.05 * direction, 0.05, 2.0);
    // Coincident points have no direction and would divide by zero, so the radius is then laid
    // straight down.
    const QPointF unit = length > 0 ? offset / length : QPointF(0, 1);
    const QPointF moved = centre + newLength * unit;
    const QPointF next(std::clamp(moved.x(), 0.0, 1.0), std::clamp(moved.y(), 0.0, 1.0));
    // A point already held at the canvas edge, or a length at its limit, yields the same position,
    // and one that lands on the centre would leave no radius; neither starts a preview.
    if (next == firstPoint() || next == secondPoint())
        return;
    // The centre goes back unclamped, so adjusting the radius never moves it.
    previewOnce(firstPoint(), next);
}

void WorkspaceRadialGeometryControl::paintBackdrop(QPainter& painter, const QRectF& canvas) {
    const QPointF centre = displayPoint(firstPoint());
    const QPointF radiusPoint = displayPoint(secondPoint());
    const QPointF offset = radiusPoint - centre;
    const double r = std::hypot(offset.x(), offset.y());
    // The fill is centred relative to the whole canvas, not the inset square the handles use.
    const double cx = std::clamp(firstPoint().x(), -2.0, 3.0);
    const double cy = std::clamp(firstPoint().y(), -2.0, 3.0);
    QRadialGradient gradient(
        QPointF(canvas.left() + cx * canvas.width(), canvas.top() + cy * canvas.height()),
        std::max(r, 1.0));
    gradient.setColorAt(0, startColor_);
    gradient.setColorAt(1, endColor_);
    painter.save();
    // The circle and the line can reach past the canvas, so they are drawn inside the clip as
    // well; restore then lifts clip, pen and brush for whatever uses the painter next.
    painter.setClipPath(canvasShape(canvas));
    painter.fillPath(canvasShape(canvas), gradient);
    painter.setPen(QPen(secondaryStyle(1), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r, r);
    painter.drawLine(centre, radiusPoint);
    painter.restore();
}

}  // namespace mirel::workspace
