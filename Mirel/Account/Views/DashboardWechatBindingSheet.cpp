/*
 * Builds a frameless dialog around a WeChat login panel and gives the panel its challenge at once,
 * so the page starts loading before the sheet is shown. The close button and the panel's own
 * cancel button both lead to `reject`, as Escape does in a QDialog; there the cancel callback runs
 * at most once before the dialog closes.
 */
#include "Mirel/Account/Views/DashboardWechatBindingSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Account/Views/DashboardWechatLoginPanel.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::account {

using widgets::localized;

DashboardWechatBindingSheet::DashboardWechatBindingSheet(
    const DashboardWechatLoginChallenge& challenge, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
    // Only the width is fixed; the height follows the layout. The margins of 24 on each side leave
    // 312 for the header and the panel.
    setFixedWidth(360);
    // Presented as a card with rounded corners (radius 20) on the sign-in sheet's white surface,
    // drawn by paintEvent: the window itself has no frame and no background of its own.
    setWindowFlag(Qt::FramelessWindowHint);
    // Without it the corners outside the rounded card would be filled with the window's
    // background.
    setAttribute(Qt::WA_TranslucentBackground);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(18, QFont::DemiBold));
    closeButton_ = new QPushButton(this);
    closeButton_->setFlat(true);
    closeButton_->setFixedSize(36, 36);
    closeButton_->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; }"));
    widgets::applyDashboardPlainButtonStyle(*closeButton_, 8,
                                            widgets::DashboardButtonHoverTone::standard);
    closeButton_->setIcon(
        widgets::Icons::icon("xmark", widgets::Palette::dashboardTextSecondary()));
    panel_ = new DashboardWechatLoginPanel("account.wechat.cancelBinding",
                                           DashboardWechatNavigationPolicy::forConfiguredService(),
                                           this);
    panel_->setChallenge(challenge);
    hint_ = new QLabel(this);
    hint_->setTextFormat(Qt::PlainText);
    hint_->setFont(widgets::Typography::font(12));
    hint_->setStyleSheet(
        QString("color: %1;")
            .arg(widgets::Palette::messageText(widgets::Appearance::light).name(QColor::HexRgb)));

    auto* header = new QHBoxLayout();
    header->addWidget(title_);
    header->addStretch();
    header->addWidget(closeButton_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addLayout(header);
    column->addSpacing(18);
    column->addWidget(panel_);
    column->addSpacing(12);
    column->addWidget(hint_, 0, Qt::AlignHCenter);

    connect(closeButton_, &QPushButton::clicked, this, &DashboardWechatBindingSheet::reject);
    connect(panel_, &DashboardWechatLoginPanel::cancelRequested, this,
            &DashboardWechatBindingSheet::reject);
    // The texts are set only in this callback, so a new label in the sheet needs its line here
    // too.
    widgets::Localization::shared().track(this, [this] {
        title_->setText(localized("account.bindWechat.title"));
        // The sheet is a dialog named by its title; the panel in it by what it shows.
        setAccessibleName(title_->text());
        panel_->setAccessibleName(localized("account.wechat.qrCodeAccessibilityLabel"));
        closeButton_->setAccessibleName(localized("account.bindWechat.close"));
        closeButton_->setToolTip(localized("account.bindWechat.close"));
        hint_->setText(localized("account.settings.scanInWechat"));
    });
}

void DashboardWechatBindingSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(widgets::Palette::dashboardBorder(), 1));
    painter.setBrush(Qt::white);
    // The pen is 1 wide and centred on the path, so half a unit of inset keeps the border whole:
    // at a width of 360 the path runs from 0.5 to 359.5 and the stroke from 0 to 360.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                            kCornerRadius);
}

// The callback is moved out and cleared before it runs, so a `reject` that it triggers itself
// finds nothing to call and cannot cancel twice. The explicit nullptr matters because a moved-from
// std::function may still hold a target. Hiding or deleting the sheet directly does not pass
// through here and so does not cancel.
void DashboardWechatBindingSheet::reject() {
    if (onCancel_) {
        std::function<void()> cancel = std::move(onCancel_);
        onCancel_ = nullptr;
        cancel();
    }
    QDialog::reject();
}

}  // namespace mirel::account
