#pragma once

#include <QString>
#include <array>
#include <utility>

#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/Background/SceneBackgroundPoint.h"
#include "Mirel/Widgets/WorkspaceInspectorPointPad.h"

namespace mirel::workspace {

// The direction pad of a linear gradient: its start and end points as coloured handles joined by
// a line. The first handle is the start point. Assistive technologies and the arrow keys turn the
// direction in eighths of a turn.
class WorkspaceGradientDirectionControl final : public widgets::WorkspaceInspectorPointPad {
    Q_OBJECT
public:
    using Points = std::pair<scene::SceneBackgroundPoint, scene::SceneBackgroundPoint>;
    // The eight directions by angle (0° points right, 90° down), as (start, end).
    static const std::array<Points, 8> kAccessibleDirections;

    explicit WorkspaceGradientDirectionControl(Callbacks callbacks, QWidget* parent = nullptr);
    void setGradient(scene::SceneBackgroundPoint start, scene::SceneBackgroundPoint end,
                     const scene::SceneBackgroundColor& startColor,
                     const scene::SceneBackgroundColor& endColor);

    // The direction in whole degrees, 0…359, followed by the degree sign.
    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override;
    // The index of the eight directions nearest to the current one (the lowest on a tie).
    int nearestAccessibleDirectionIndex() const;

protected:
    void paintBackdrop(QPainter& painter, const QRectF& canvas) override;
};

// The geometry pad of a radial gradient: the gradient itself, with handles for its centre (first)
// and its radius point (second), the circle they span and the radius line. Assistive technologies
// and the arrow keys grow or shrink the radius by 0.05.
class WorkspaceRadialGeometryControl final : public widgets::WorkspaceInspectorPointPad {
    Q_OBJECT
public:
    explicit WorkspaceRadialGeometryControl(Callbacks callbacks, QWidget* parent = nullptr);
    void setGradient(scene::SceneBackgroundPoint center, scene::SceneBackgroundPoint radius,
                     const scene::SceneBackgroundColor& startColor,
                     const scene::SceneBackgroundColor& endColor);

    // "cx, cy → rx, ry" with three significant digits each.
    QString accessibleValueText() const override;
    void accessibleAdjust(int direction) override;

protected:
    void paintBackdrop(QPainter& painter, const QRectF& canvas) override;

private:
    QColor startColor_;
    QColor endColor_;
};

}  // namespace mirel::workspace
