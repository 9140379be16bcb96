/*
 * Draws the model's image, or a letter on blue, afresh at each paint event; no copy is kept here,
 * so a change in the model shows at the next repaint.
 */
#include "Mirel/Account/Views/DashboardSettingsAvatar.h"

#include <QPainter>
#include <QPainterPath>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

DashboardSettingsAvatar::DashboardSettingsAvatar(const DashboardSettingsAccountModel& model,
                                                 int size, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFixedSize(size, size);
}

void DashboardSettingsAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    // Cuts both branches to the circle, the image as well as the fill.
    painter.setClipPath(circle);
    const QImage& image = model_.avatarImage();
    if (!image.isNull()) {
        painter.drawImage(rect(), image);
        return;
    }
    painter.fillRect(rect(), widgets::Palette::dashboardBlue());
    const QString name = QString::fromStdString(model_.visibleDisplayName());
    painter.setPen(Qt::white);
    painter.setFont(widgets::Typography::font(width() * 0.42, QFont::DemiBold));
    // An empty name leaves the blue circle without a letter, as left(1) of an empty string is
    // empty.
    painter.drawText(rect(), Qt::AlignCenter, name.left(1).toUpper());
}

}  // namespace mirel::account
