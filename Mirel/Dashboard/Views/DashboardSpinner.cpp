#include "Mirel/Dashboard/Views/DashboardSpinner.h"

#include <QPainter>
#include <QTimer>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::dashboard {

DashboardSpinner::DashboardSpinner(int diameter, QWidget* parent)
    : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    timer_->setInterval(50);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void DashboardSpinner::showEvent(QShowEvent* event) {
    if (!widgets::Motion::isReduced()) {
        timer_->start();
    }
    QWidget::showEvent(event);
}

void DashboardSpinner::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

void DashboardSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF arc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(widgets::Palette::dashboardBorder(), 2));
    painter.drawEllipse(arc);
    painter.setPen(
        QPen(widgets::Palette::dashboardTextSecondary(), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(arc, -angle_ * 16, 100 * 16);
}

}  // namespace mirel::dashboard
