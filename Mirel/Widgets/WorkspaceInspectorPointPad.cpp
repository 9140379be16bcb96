/*
 * Turns presses, moves and key presses into callbacks about two points. dragTo opens the session
 * on a press and sends previews; a release or cancelDrag closes it, and an empty session_ means
 * that no drag runs. A preview does not change the stored points: the handles move only when the
 * owner passes new ones to setPoints.
 */
#include "Mirel/Widgets/WorkspaceInspectorPointPad.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace mirel::widgets {

namespace {

// Leaves room for a handle at the edge of the unit square: radius 6 plus half of the 3-wide ring
// reaches 7.5.
constexpr double kInset = 8;

double usableExtent(int side) {
    // At least 1, so that unitPoint never divides by zero: a side of 16 would otherwise give 0.
    return std::max(side - 2 * kInset, 1.0);
}

}  // namespace

WorkspaceInspectorPointPad::WorkspaceInspectorPointPad(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    installWidgetsAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(58, 58);
    setCursor(Qt::CrossCursor);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    cancelDrag();
            });
}

WorkspaceInspectorPointPad::~WorkspaceInspectorPointPad() = default;

// Leaves a running session alone, so the owner may feed previews back during a drag without
// changing what a cancel restores.
void WorkspaceInspectorPointPad::setPoints(QPointF first, QPointF second) {
    if (first == first_ && second == second_)
        return;
    first_ = first;
    second_ = second;
    update();
}

void WorkspaceInspectorPointPad::setHandleColors(const QColor& first, const QColor& second) {
    firstColor_ = first;
    secondColor_ = second;
    update();
}

QPointF WorkspaceInspectorPointPad::displayPoint(QPointF unit) const {
    const double x = std::clamp(unit.x(), -2.0, 3.0);
    const double y = std::clamp(unit.y(), -2.0, 3.0);
    // At a width of 58 the usable extent is 42, so 0.5 lands at 8 + 21 = 29, and unitPoint turns
    // 29 back into 0.5.
    return {kInset + x * usableExtent(width()), kInset + y * usableExtent(height())};
}

QPointF WorkspaceInspectorPointPad::unitPoint(QPointF view) const {
    return {std::clamp((view.x() - kInset) / usableExtent(width()), 0.0, 1.0),
            std::clamp((view.y() - kInset) / usableExtent(height()), 0.0, 1.0)};
}

WorkspaceInspectorPointPad::Handle WorkspaceInspectorPointPad::nearestHandle(QPointF view) const {
    // Measured to where the handles are drawn, after the display clamp, and compared as squares,
    // which needs no root.
    const QPointF toFirst = view - displayPoint(first_);
    const QPointF toSecond = view - displayPoint(second_);
    return QPointF::dotProduct(toSecond, toSecond) < QPointF::dotProduct(toFirst, toFirst)
               ? Handle::second
               : Handle::first;
}

void WorkspaceInspectorPointPad::notifyBegan() const {
    if (callbacks_.onInteractionBegan)
        callbacks_.onInteractionBegan();
}

void WorkspaceInspectorPointPad::notifyEnded() const {
    if (callbacks_.onInteractionEnded)
        callbacks_.onInteractionEnded();
}

void WorkspaceInspectorPointPad::cancelDrag() {
    if (!session_)
        return;
    // Copied and cleared before the callbacks run, so a cancel triggered from inside one finds no
    // session and does not end the interaction twice.
    const DragSession session = *session_;
    session_.reset();
    if (callbacks_.onPreview)
        callbacks_.onPreview(session.first, session.second);
    notifyEnded();
}

void WorkspaceInspectorPointPad::previewOnce(QPointF first, QPointF second) {
    notifyEnded();
    notifyBegan();
    if (callbacks_.onPreview)
        callbacks_.onPreview(first, second);
    notifyEnded();
}

void WorkspaceInspectorPointPad::dragTo(QPointF view) {
    // The handle is chosen once, at the press, and kept even when the pointer later comes nearer
    // to the other one. The points saved beside it are what cancelDrag previews again.
    if (!session_) {
        // The pointer may have left the pad: the press point is where the drag began.
        session_ = DragSession{nearestHandle(view), first_, second_};
        notifyEnded();  // closes any interaction still open elsewhere
        notifyBegan();
    }
    const QPointF unit = unitPoint(view);
    if (callbacks_.onPreview) {
        if (session_->handle == Handle::second)
            callbacks_.onPreview(first_, unit);
        else
            callbacks_.onPreview(unit, second_);
    }
}

void WorkspaceInspectorPointPad::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Takes the focus so that Escape reaches the pad during the drag.
    setFocus(Qt::MouseFocusReason);
    dragTo(event->position());
    event->accept();
}

void WorkspaceInspectorPointPad::mouseMoveEvent(QMouseEvent* event) {
    // After a cancel with the button still down there is no session, so further moves start
    // nothing until the next press.
    if (session_ && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
    event->accept();
}

void WorkspaceInspectorPointPad::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && session_) {
        session_.reset();
        notifyEnded();
    }
    event->accept();
}

void WorkspaceInspectorPointPad::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Without a drag, Escape goes on to the base class and stays usable for the pad's
            // parents.
            if (!session_)
                break;
            cancelDrag();
            return;
        case Qt::Key_Right:
        case Qt::Key_Up:
            accessibleAdjust(1);
            return;
        case Qt::Key_Left:
        case Qt::Key_Down:
            accessibleAdjust(-1);
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void WorkspaceInspectorPointPad::hideEvent(QHideEvent* event) {
    cancelDrag();
    QWidget::hideEvent(event);
}

void WorkspaceInspectorPointPad::changeEvent(QEvent* event) {
    // The event also comes when the window gains activation, hence the second test.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        cancelDrag();
    QWidget::changeEvent(event);
}

void WorkspaceInspectorPointPad::paintHandle(QPainter& painter, QPointF at, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 46));
    painter.drawEllipse(at + QPointF(0, 1), 6.5, 6.5);
    painter.setBrush(colour);
    painter.drawEllipse(at, 6, 6);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 6, 6);
    painter.restore();
}

void WorkspaceInspectorPointPad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackdrop(painter, QRectF(rect()));
    paintHandle(painter, displayPoint(first_), firstColor_);
    // Drawn last, so the second handle covers the first where they overlap.
    paintHandle(painter, displayPoint(second_), secondColor_);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.7F);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
}

}  // namespace mirel::widgets
