/*
 * Draws the avatar into a transparent pixmap, clipped to a circle, and the widget paints that
 * pixmap. The drawing is a static function of its arguments, so it also works without a widget. A
 * missing or null picture falls back to a coloured disc with an initial, and the style selects
 * colours, font size and outline.
 */
#include "Mirel/Dashboard/Views/DashboardAccountAvatar.h"

#include <QPainter>
#include <QPainterPath>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

DashboardAccountAvatar::DashboardAccountAvatar(std::optional<QString> userName,
                                               std::optional<QImage> image, int size,
                                               DashboardAccountAvatarStyle style, QWidget* parent)
    : QWidget(parent), userName_(std::move(userName)), image_(std::move(image)), style_(style) {
    setObjectName(QStringLiteral("dashboard.account.avatar"));
    setFixedSize(size, size);
    // Mouse events pass through to what lies beneath, so the avatar does not swallow clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Surrounding spaces are ignored: "  ana " gives "A". A missing or blank name uses the localized
// local user text instead.
QString DashboardAccountAvatar::initial(const std::optional<QString>& userName) {
    const QString name = userName && !userName->trimmed().isEmpty()
                             ? userName->trimmed()
                             : widgets::localized("dashboard.sidebar.localUser");
    return name.left(1).toUpper();
}

QPixmap DashboardAccountAvatar::render(const std::optional<QString>& userName,
                                       const std::optional<QImage>& image, int size,
                                       DashboardAccountAvatarStyle style, qreal devicePixelRatio) {
    // `size` is in logical pixels: 32 at a ratio of 2 allocates 64x64 pixels, while the ratio set
    // next lets the painter keep using coordinates from 0 to 32.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so without this the corners outside the circle could
    // show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds(0, 0, size, size);
    QPainterPath circle;
    circle.addEllipse(bounds);
    painter.setClipPath(circle);
    if (image && !image->isNull()) {
        // Scales until the shorter side fills the square, in device pixels to stay sharp. For a 64
        // pixel target, a 200x100 picture becomes 128x64.
        const QImage filled =
            image->scaled(QSize(size, size) * devicePixelRatio, Qt::KeepAspectRatioByExpanding,
                          Qt::SmoothTransformation);
        // Cuts the centred square out of the scaled picture: for 128x64 it starts at x = (128 -
        // 64) / 2 = 32 and y = 0.
        const QRectF source((filled.width() - size * devicePixelRatio) / 2,
                            (filled.height() - size * devicePixelRatio) / 2,
                            size * devicePixelRatio, size * devicePixelRatio);
        painter.drawImage(bounds, filled, source);
    } else {
        const bool sidebar = style == DashboardAccountAvatarStyle::sidebar;
        painter.fillRect(bounds, sidebar ? widgets::Palette::dashboardTextPrimary()
                                         : widgets::Palette::dashboardLayerBlue());
        painter.setFont(widgets::DashboardTypography::font(sidebar ? 12 : 13, QFont::DemiBold));
        painter.setPen(sidebar ? QColor(Qt::white) : widgets::Palette::dashboardTextPrimary());
        painter.drawText(bounds, Qt::AlignCenter, initial(userName));
    }
    // The outline is drawn unclipped, so the circle's clip does not cut into its smooth edge.
    painter.setClipping(false);
    if (style == DashboardAccountAvatarStyle::header) {
        painter.setPen(QPen(QColor(0xDB, 0xEA, 0xFE), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen of width 1 reaches half a unit to each side of its path. The inset of 0.5
        // therefore keeps the whole line inside the pixmap.
        painter.drawEllipse(bounds.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return pixmap;
}

void DashboardAccountAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Rendered again on each paint with the current pixel ratio, so the avatar stays sharp after a
    // move to another screen.
    painter.drawPixmap(0, 0, render(userName_, image_, width(), style_, devicePixelRatioF()));
}

}  // namespace mirel::dashboard
