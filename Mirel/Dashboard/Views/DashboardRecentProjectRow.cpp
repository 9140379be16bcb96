#include "Mirel/Dashboard/Views/DashboardRecentProjectRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Dashboard/Content/DashboardProjectDesignPresentation.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Views/DashboardCreationPresentation.h"
#include "Mirel/Dashboard/Views/DashboardThumbnailView.h"
#include "Mirel/Widgets/Icons.h"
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
    setFixedSize(kWidth, kHeight);
    // A square picture of the whole thumbnail, the name over the edit time, an arrow at the end.
    thumbnail_ =
        new DashboardThumbnailView(context.loader, DashboardCards::kProjectPlaceholderSymbol, this);
    thumbnail_->setCornerRadius(12);
    thumbnail_->setFixedSize(kHeight, kHeight);
    thumbnail_->setFitsWholeImage(true);
    DashboardCards::showProjectPicture(*thumbnail_, project, context);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(12);
    row->addWidget(thumbnail_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(5);
    const QString name = QString::fromStdString(project.name);
    auto* title = new QLabel(this);
    title->setFont(widgets::DashboardTypography::font(12));
    title->setText(name);
    auto* subtitle = new QLabel(DashboardCards::relativeDate(project.updatedAt), this);
    subtitle->setFont(widgets::DashboardTypography::metadata());
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextPrimary());
    title->setPalette(primary);
    QPalette tertiary = subtitle->palette();
    tertiary.setColor(QPalette::WindowText, widgets::Palette::dashboardTextTertiary());
    subtitle->setPalette(tertiary);
    auto* arrow = new QLabel(this);
    arrow->setPixmap(
        widgets::Icons::icon("arrow.up.right", widgets::Palette::dashboardTextTertiary())
            .pixmap(QSize(10, 10), devicePixelRatioF()));
    // One line each: the texts are cut to what the fixed row leaves them.
    const int textWidth = kWidth - kHeight - 12 - 12 - 10 - 12;
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideRight, textWidth));
    subtitle->setText(
        subtitle->fontMetrics().elidedText(subtitle->text(), Qt::ElideRight, textWidth));
    for (QLabel* label : {title, subtitle, arrow}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(arrow);
    setAccessibleDescription(widgets::localized("dashboard.recent.hint"));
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
    QColor fill = widgets::Palette::dashboardCardFooter();
    if (isDown()) {
        fill = widgets::Palette::dashboardSelected();
    } else if (underMouse()) {
        fill = widgets::Palette::dashboardHover();
    }
    painter.setBrush(fill);
    painter.setPen(
        QPen(hasFocus() ? widgets::Palette::dashboardBlue() : widgets::Palette::dashboardBorder(),
             hasFocus() ? 1.5 : 1.0));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace mirel::dashboard
