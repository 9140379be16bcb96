/*
 * Draws a capsule button whose selected look is set once in the constructor, which also picks the
 * font weight. Size, fill, border and focus ring are all painted here, so the numbers for height
 * and radius depend on one another.
 */
#include "Mirel/Dashboard/Views/DashboardFilterPill.h"

#include <QPainter>

#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

DashboardFilterPill::DashboardFilterPill(const QString& title, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), selected_(isSelected) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFont(widgets::DashboardTypography::font(11, isSelected ? QFont::Medium : QFont::Normal));
    setFixedHeight(32);
    widgets::applyDashboardPlainButtonStyle(*this, 16, widgets::DashboardButtonHoverTone::standard);
}

QSize DashboardFilterPill::sizeHint() const {
    // Adds 12 pixels on each side of the text; the height repeats the fixed height set in the
    // constructor.
    return {fontMetrics().horizontalAdvance(text()) + 24, 32};
}

void DashboardFilterPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget. At height 32 the shape is 31 high and the radius 15.5, which makes the ends half
    // circles.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    painter.setBrush(selected_ ? widgets::Palette::dashboardTextPrimary() : QColor(Qt::white));
    painter.setPen(selected_ ? QPen(Qt::NoPen) : QPen(widgets::Palette::dashboardBorder(), 1));
    painter.drawRoundedRect(shape, radius, radius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(widgets::Palette::dashboardBlue(), 1.5));
        // Inset by 1 with the radius reduced by 1, here to 14.5, so the focus ring runs parallel
        // to the outline.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
    painter.setPen(selected_ ? QColor(Qt::white) : widgets::Palette::dashboardTextSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace mirel::dashboard
