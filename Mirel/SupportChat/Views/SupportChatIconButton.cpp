#include "Mirel/SupportChat/Views/SupportChatIconButton.h"

#include <QPainter>
#include <QPainterPath>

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
}

void SupportChatIconButton::setFill(const QColor& fill) {
    fill_ = fill;
    update();
}

void SupportChatIconButton::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void SupportChatIconButton::setBusy(bool busy) {
    busy_ = busy;
    update();
}

void SupportChatIconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SupportChatIconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SupportChatIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity_);
    } else if (isDown()) {
        painter.setOpacity(widgets::kDashboardPlainButtonPressedOpacity);
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), radius_, radius_);
    painter.fillPath(shape, fill_);
    using widgets::DashboardButtonHoverTone;
    painter.fillPath(shape, widgets::dashboardButtonHoverTint(
                                tone_ == Tone::inverted ? DashboardButtonHoverTone::inverted
                                                        : DashboardButtonHoverTone::standard,
                                hovered_, isEnabled()));
    if (busy_) {
        painter.setPen(QPen(tint_, 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect().center() - QPointF(7, 7), QSizeF(14, 14)), 90 * 16,
                        -270 * 16);
        return;
    }
    const QRect iconRect(rect().center() - QPoint(iconSize_ / 2, iconSize_ / 2),
                         QSize(iconSize_, iconSize_));
    widgets::Icons::icon(symbol_, tint_).paint(&painter, iconRect);
}

}  // namespace mirel::supportchat
