#include "Mirel/Dashboard/Views/DashboardRecentProjectRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

DashboardRecentProjectRow::DashboardRecentProjectRow(const DashboardProjectSummary& project,
                                                     const DashboardCardContext& context,
                                                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("dashboard.recent.") + QString::fromStdString(project.id));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(76);
    const auto device = context.catalog != nullptr
                            ? context.catalog->device(project.primaryDeviceID)
                            : std::nullopt;
    thumbnail_ = new DashboardThumbnailView(
        context.loader,
        device ? std::string(DashboardDeviceCreationPresentation::systemImage(device->family))
               : "rectangle.dashed",
        this);
    thumbnail_->setCornerRadius(8);
    thumbnail_->setFixedSize(96, 56);
    thumbnail_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (project.preview) {
        thumbnail_->setPreview(project.preview);
    } else if (const auto source = context.templates != nullptr
                                       ? sourceTemplatePreview(project, *context.templates)
                                       : std::nullopt) {
        thumbnail_->setPreview(source);
    } else if (project.sourceSceneResourceID) {
        DashboardCompositionPresentation::showArtwork(*thumbnail_, *project.sourceSceneResourceID,
                                                      context.catalog);
    } else if (device && device->previewURL) {
        thumbnail_->setDeviceURL(device->previewURL);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 14, 10);
    row->setSpacing(12);
    row->addWidget(thumbnail_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    const QString name = QString::fromStdString(project.name);
    auto* title = new QLabel(this);
    title->setFont(widgets::DashboardTypography::font(13, QFont::Medium));
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, 160));
    auto* subtitle =
        new QLabel(widgets::localized("dashboard.project.edited",
                                      {{"date", DashboardCards::relativeDate(project.updatedAt)}}),
                   this);
    subtitle->setFont(widgets::DashboardTypography::metadata());
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title->setPalette(primary);
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextSecondary());
    subtitle->setPalette(secondary);
    for (QLabel* label : {title, subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    setAccessibleName(name);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
}

void DashboardRecentProjectRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = widgets::Palette::dashboardCard();
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (underMouse()) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    painter.setPen(
        QPen(hasFocus() ? widgets::Palette::dashboardBlue() : widgets::Palette::dashboardBorder(),
             hasFocus() ? 1.5 : 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

}  // namespace mirel::dashboard
