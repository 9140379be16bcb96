/*
 * Draws a fixed-size button by hand in one paint pass: a rounded fill, then either a spinner arc
 * or the tinted symbol. The setters for fill, tint and busy store a value and request a repaint,
 * while tone and highlight go straight to the button's hover modifier. The frame timer runs only
 * while busy.
 */
#include "Mirel/SupportChat/Views/SupportChatIconButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "Mirel/SupportChat/Views/DashboardSupportMessageViews.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::supportchat {

SupportChatIconButton::SupportChatIconButton(std::string symbol, QSize size, qreal cornerRadius,
                                             int iconSize, QWidget* parent)
    : QAbstractButton(parent),
      symbol_(std::move(symbol)),
      size_(size),
      radius_(cornerRadius),
      iconSize_(iconSize),
      tint_(widgets::Palette::dashboardTextPrimary()) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    widgets::applyDashboardPlainButtonStyle(*this, cornerRadius,
                                            widgets::DashboardButtonHoverTone::standard);
    // About 30 repaints a second; a tick carries no angle, since paintEvent asks
    // supportSpinnerAngle() for it each time.
    spinnerFrames_ = new QTimer(this);
    spinnerFrames_->setInterval(33);
    connect(spinnerFrames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SupportChatIconButton::setHoverHighlight(bool highlight) {
    widgets::DashboardButtonHoverModifier::of(*this)->setActive(highlight);
}

void SupportChatIconButton::setTone(Tone tone) {
    widgets::DashboardButtonHoverModifier::of(*this)->setTone(
        tone == Tone::inverted ? widgets::DashboardButtonHoverTone::inverted
                               : widgets::DashboardButtonHoverTone::standard);
}

void SupportChatIconButton::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void SupportChatIconButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

// Leaves the enabled state alone, so a busy button still emits clicks unless the caller disables
// it.
void SupportChatIconButton::setBusy(bool busy) {
    busy_ = busy;
    if (busy) {
        spinnerFrames_->start();
    } else {
        spinnerFrames_->stop();
    }
    update();
}

void SupportChatIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity_);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, fill_);
    if (busy_) {
        painter.setPen(QPen(tint_, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.translate(QRectF(rect()).center());
        painter.rotate(supportSpinnerAngle());
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: 90 *
        // 16 starts at the top and -270 * 16 sweeps clockwise, leaving a quarter open. The square
        // is centred on the translated origin, so the rotation turns it in place.
        painter.drawArc(QRectF(-7, -7, 14, 14), 90 * 16, -270 * 16);
        return;
    }
    const QRect iconRect(rect().center() - QPoint(iconSize_ / 2, iconSize_ / 2),
                         QSize(iconSize_, iconSize_));
    widgets::Icons::icon(symbol_, tint_).paint(&painter, iconRect);
}

}  // namespace mirel::supportchat
