/*
 * Draws a track with a thumb and turns left-button drags into translation signals. The thumb does
 * not follow the pointer by itself: the owner answers the signals by setting an offset, from which
 * painting derives the thumb and the fill. `didMove_` ties the handlers together: crossing the
 * threshold sets it, and release, disabling and Escape report an end only while it is set,
 * clearing it before they emit.
 */
#include "Mirel/Widgets/WorkspaceRelativeSliderThumbControl.h"

#include <QEvent>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {

WorkspaceRelativeSliderThumbControl::WorkspaceRelativeSliderThumbControl(QWidget* parent)
    : QWidget(parent) {
    setCursor(Qt::SizeHorCursor);
    // A click gives the control the focus, which is how Escape reaches `keyPressEvent` during a
    // drag.
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WorkspaceRelativeSliderThumbControl::setVisualOffset(double offset) {
    if (offset == visualOffset_)
        return;
    // Kept unclamped, so `visualOffset()` returns what the owner set; `thumbCentre` limits it when
    // drawing.
    visualOffset_ = offset;
    update();
}

void WorkspaceRelativeSliderThumbControl::setDragging(bool dragging) {
    if (dragging == isDragging_)
        return;
    isDragging_ = dragging;
    update();
}

double WorkspaceRelativeSliderThumbControl::trackWidth(double width) {
    // Leaves 10 pixels at each end, the thumb's radius, so the thumb fits at both extremes. Below
    // a width of 20 the track is 0, which keeps the clamp range in `thumbCentre` valid.
    return std::max(width - 20, 0.0);
}

double WorkspaceRelativeSliderThumbControl::thumbCentre(double width, double visualOffset) {
    const double half = trackWidth(width) / 2;
    // At width 200 the track is 180 and half of it 90, so an offset of 120 is cut to 90 and the
    // centre lands at 190.
    return width / 2 + std::clamp(visualOffset, -half, half);
}

double WorkspaceRelativeSliderThumbControl::fillWidth(double width, double visualOffset) {
    // The fill runs from the track's left end at 10 to the thumb's centre: at width 200 and offset
    // 0 that is 100 - 10 = 90, half the track.
    return std::min(trackWidth(width), std::max(thumbCentre(width, visualOffset) - 10, 0.0));
}

void WorkspaceRelativeSliderThumbControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.42);
    const double w = width();
    const double y = height() / 2.0;
    const double track = trackWidth(w);
    const double fill = fillWidth(w, visualOffset_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Palette::textSecondary(), 0.24));
    painter.drawRoundedRect(QRectF(10, y - 2.5, track, 5), 2.5, 2.5);
    painter.setBrush(Palette::workspaceAccent());
    painter.drawRoundedRect(QRectF(10, y - 2.5, fill, 5), 2.5, 2.5);

    const bool active = isPressed_ || isDragging_;
    const QPointF centre(thumbCentre(w, visualOffset_), y);
    const double radius = kThumbDiameter / 2;
    painter.save();
    // Multiplied with the opacity already set, so the dimming of a disabled control carries over
    // to the thumb.
    painter.setOpacity(painter.opacity() * (active ? 0.7 : 1.0));
    painter.setBrush(withOpacity(Qt::black, active ? 0.12 : 0.24));
    painter.drawEllipse(centre + QPointF(0, 1), radius + (active ? 0.5 : 1),
                        radius + (active ? 0.5 : 1));
    painter.setBrush(Palette::elevatedPanel());
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(withOpacity(Palette::workspaceAccent(), 0.08));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(Palette::workspaceAccent(), active ? 0.66 : 0.34), 1));
    // The pen is 1 wide and centred on its path, so half a pixel less radius keeps the ring within
    // the disc.
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);
    painter.restore();
}

void WorkspaceRelativeSliderThumbControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    isPressed_ = isEnabled();
    didMove_ = false;
    pressGlobal_ = event->position();
    update();
}

void WorkspaceRelativeSliderThumbControl::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || !isEnabled())
        return;
    const QPointF delta = event->position() - pressGlobal_;
    const QSizeF translation(delta.x(), delta.y());
    // Only horizontal travel starts a drag. Once started, `didMove_` lets every move through, so a
    // drag that went to 5 and came back to 0.2 still reports 0.2.
    if (didMove_ || std::abs(translation.width()) >= 1) {
        didMove_ = true;
        lastTranslation_ = translation;
        Q_EMIT dragChanged(translation);
    }
}

void WorkspaceRelativeSliderThumbControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF delta = event->position() - pressGlobal_;
    // Copied before the reset, so slots of `dragEnded` run with the press state already cleared.
    const bool moved = didMove_;
    didMove_ = false;
    isPressed_ = false;
    update();
    if (moved)
        Q_EMIT dragEnded(QSizeF(delta.x(), delta.y()));
}

void WorkspaceRelativeSliderThumbControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // This event also arrives when a parent is disabled or when the control is enabled again,
    // hence the `isEnabled()` check.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && didMove_) {
        didMove_ = false;
        isPressed_ = false;
        update();
        // There is no pointer position here, so the last reported translation stands in for the
        // final one. With `didMove_` already cleared, a release cannot end the same drag twice.
        Q_EMIT dragEnded(lastTranslation_);
    }
}

void WorkspaceRelativeSliderThumbControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && didMove_) {
        didMove_ = false;
        isPressed_ = false;
        update();
        Q_EMIT dragCancelled();
        return;
    }
    // Without a moved drag Escape is passed on like other keys, so a parent can still act on it.
    QWidget::keyPressEvent(event);
}

}  // namespace mirel::widgets
