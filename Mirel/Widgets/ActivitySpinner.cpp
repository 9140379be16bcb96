/*
 * Draws a full ring with a 100-degree arc over it, and a timer that runs between show and hide
 * advances the arc's angle and asks for a repaint.
 */
#include "Mirel/Widgets/ActivitySpinner.h"

#include <QPainter>
#include <QTimer>
#include <utility>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {

ActivitySpinner::ActivitySpinner(int diameter, QWidget* parent)
    : ActivitySpinner(
          diameter, [] { return Palette::separator(); }, [] { return Palette::textSecondary(); },
          parent) {}

ActivitySpinner::ActivitySpinner(int diameter, std::function<QColor()> ring,
                                 std::function<QColor()> arc, QWidget* parent)
    : QWidget(parent), ring_(std::move(ring)), arc_(std::move(arc)), timer_(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        // A step of 30 degrees every 50 ms makes a turn in 12 ticks, about 600 ms; 330 + 30 wraps
        // to 0.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

bool ActivitySpinner::isTurning() const {
    return timer_->isActive();
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    // The motion setting is read at each show; when reduced, the timer stays off and the arc rests
    // at its last angle.
    if (!Motion::isReduced()) {
        timer_->start();
    }
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2-pixel pen reaches 1 pixel outside its path, so the 1.5 inset leaves half a pixel for the
    // smoothed edge.
    const QRectF arc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(ring_(), 2));
    painter.drawEllipse(arc);
    painter.setPen(QPen(arc_(), 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts sixteenths of a degree, counter-clockwise; the minus sign makes the arc turn
    // clockwise. At angle 30 it starts at -480 and spans 1600.
    painter.drawArc(arc, -angle_ * 16, 100 * 16);
}

}  // namespace mirel::widgets
