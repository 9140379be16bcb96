/*
 * Turns a download's byte counts into a fraction from 0 to 1 and shows it in two widgets that let
 * mouse events through: a label with a percentage or an icon, and a thin painted bar. Both take
 * the fraction from downloadFraction(), so the number and the bar agree for the same progress.
 * Each reads its progress once, in its constructor, and has no setter for a later value.
 */
#include "Mirel/Dashboard/Views/DashboardResourceDownload.h"

#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

double downloadFraction(const ResourceInstallationProgress& progress) {
    // Also keeps the division below from a zero total.
    if (progress.totalByteCount < 1) {
        return 0;
    }
    const double fraction = static_cast<double>(progress.receivedByteCount) /
                            static_cast<double>(progress.totalByteCount);
    // More bytes than announced still count as complete: 120 of 100 gives 1.0 and not 1.2.
    return std::clamp(fraction, 0.0, 1.0);
}

QString downloadPercentText(double fraction) {
    const QLocale locale = QLocale::system();
    // Rounds to the nearest whole number, so 0.996 already reads as 100 before the last byte is
    // in.
    return locale.toString(static_cast<int>(std::lround(fraction * 100))) + locale.percent();
}

DashboardResourceDownloadAccessory::DashboardResourceDownloadAccessory(
    bool isInstalled, std::optional<ResourceInstallationProgress> progress, QWidget* parent)
    : QLabel(parent) {
    setObjectName(QStringLiteral("dashboard.download.accessory"));
    setFont(widgets::DashboardTypography::metadata());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette palette = this->palette();
    if (progress) {
        // Digits of one width, so the text does not jitter while the percentage climbs.
        QFont font = this->font();
        font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        setFont(font);
        palette.setColor(QPalette::WindowText, widgets::Palette::dashboardBlue());
        setText(downloadPercentText(downloadFraction(*progress)));
    } else if (!isInstalled) {
        // The symbol is as high as a line of the label's font, so it takes the room the percentage
        // text would.
        const int side = fontMetrics().height();
        setPixmap(widgets::Icons::icon("icloud.and.arrow.down",
                                       widgets::Palette::dashboardTextSecondary())
                      .pixmap(side, side));
        setAccessibleName(widgets::localized("dashboard.download.required"));
        setToolTip(accessibleName());
    } else {
        // Hidden explicitly, so showing the parent later does not bring the empty label back.
        hide();
    }
    setPalette(palette);
}

DashboardResourceDownloadProgress::DashboardResourceDownloadProgress(
    std::optional<ResourceInstallationProgress> progress, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dashboard.download.progress"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(3);
    if (!progress) {
        hide();
        // fraction_ stays 0, and the hidden bar gets no accessible texts.
        return;
    }
    fraction_ = downloadFraction(*progress);
    setAccessibleName(widgets::localized("dashboard.download.progress"));
    setAccessibleDescription(downloadPercentText(fraction_));
}

void DashboardResourceDownloadProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor track = widgets::Palette::dashboardBlue();
    track.setAlphaF(0.18f);
    painter.fillRect(rect(), track);
    // A QRectF keeps the fraction of a point: a 272-point bar at 0.42 fills 114.24 points.
    painter.fillRect(QRectF(0, 0, width() * fraction_, height()),
                     widgets::Palette::dashboardBlue());
}

}  // namespace mirel::dashboard
