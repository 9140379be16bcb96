#pragma once

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

#include "Mirel/Widgets/WidgetsAccessibility.h"

class QPainter;

namespace mirel::widgets {

// A small square canvas of the inspector on which the user drags one of two points. Points are in
// unit coordinates of the canvas (x to the right, y downwards); the unit square maps to the canvas
// inset by 8 points on every side, and points outside it are drawn at most two extents beyond it.
// A drag grabs the nearer handle (the first on a tie), reports
// ended, began, one preview per move with both points (the other one unchanged, the dragged one
// clamped to the unit square) and ended when it is let go, so the receiver saves once. Escape,
// hiding the pad, its window losing activation or the application going inactive cancel a drag:
// the points of its start are previewed again and the interaction ends. The pad shows the points
// it is given and keeps no value of its own. Subclasses draw the backdrop and give the adjustable
// value that assistive technologies and the arrow keys step.
class WorkspaceInspectorPointPad : public QWidget, public AccessibleAdjustable {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(QPointF first, QPointF second)> onPreview;
        std::function<void()> onInteractionEnded;
    };
    enum class Handle { first, second };

    explicit WorkspaceInspectorPointPad(Callbacks callbacks, QWidget* parent = nullptr);
    ~WorkspaceInspectorPointPad() override;

    void setPoints(QPointF first, QPointF second);
    void setHandleColors(const QColor& first, const QColor& second);
    QPointF firstPoint() const { return first_; }
    QPointF secondPoint() const { return second_; }
    bool isDragging() const { return session_.has_value(); }

    // The view point of a unit point (clamped to -2…3 per axis first).
    QPointF displayPoint(QPointF unit) const;
    // The unit point under a view point, clamped to the unit square.
    QPointF unitPoint(QPointF view) const;
    // The handle a press at `view` grabs: the second only when it is strictly nearer.
    Handle nearestHandle(QPointF view) const;
    // Abandons a running drag: previews the points of its start and ends the interaction.
    void cancelDrag();

    // The round handle every pad draws: a 12-point disc in `colour` with a white 3-point ring and a
    // faint drop shadow, centred on `at`.
    static void paintHandle(QPainter& painter, QPointF at, const QColor& colour);

    QSize minimumSizeHint() const override { return {58, 58}; }

protected:
    // Draws what lies under the handles; `canvas` is the pad's whole rectangle.
    virtual void paintBackdrop(QPainter& painter, const QRectF& canvas) = 0;
    // A discrete edit: ended, began, a preview of the points, ended.
    void previewOnce(QPointF first, QPointF second);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct DragSession {
        Handle handle;
        QPointF first;
        QPointF second;
    };
    void dragTo(QPointF view);
    void notifyBegan() const;
    void notifyEnded() const;

    Callbacks callbacks_;
    QPointF first_;
    QPointF second_;
    QColor firstColor_ = Qt::white;
    QColor secondColor_ = Qt::black;
    std::optional<DragSession> session_;
};

}  // namespace mirel::widgets
