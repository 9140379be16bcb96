/*
 * Builds a fixed-width card with a title, two wrapped texts and one button. The constructor
 * creates the widgets without any text and registers retranslate with the shared Localization,
 * which is where every visible string is set. The card does not hide itself: a click only emits
 * closeRequested, and whoever listens takes the card away.
 */
#include "Mirel/App/Windows/AccountServiceUnavailableSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::app {

namespace {

using widgets::localized;
using widgets::Palette;

// Gives a style sheet rule from an opaque colour: white becomes "color: #ffffff;". QColor::name()
// leaves out alpha, so a translucent colour would lose its transparency here.
QString textColor(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name());
}

}  // namespace

AccountServiceUnavailableSheet::AccountServiceUnavailableSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountUnavailableCard"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // rule below selects by object name, so the child labels do not pick up the rounded
    // background.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedWidth(420);
    setStyleSheet(QStringLiteral("#accountUnavailableCard { background: %1; border-radius: 20px; }"
                                 "QPushButton { background: %2; color: white; border: none;"
                                 " border-radius: 10px; min-height: 40px; padding: 0 20px; }")
                      .arg(Palette::dashboardBackground().name(), Palette::dashboardBlue().name()));

    auto* layout = new QVBoxLayout(this);
    // With 32 on each side, the 420 wide card leaves 420 - 64 = 356 for the wrapped texts.
    layout->setContentsMargins(32, 32, 32, 28);
    layout->setSpacing(10);
    title_ = new QLabel(this);
    title_->setFont(widgets::DashboardTypography::font(20, QFont::DemiBold));
    title_->setStyleSheet(textColor(Palette::dashboardTextPrimary()));
    layout->addWidget(title_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("app.account.unavailable.message"));
    message_->setWordWrap(true);
    message_->setFont(widgets::DashboardTypography::font(14));
    message_->setStyleSheet(textColor(Palette::dashboardTextPrimary()));
    layout->addWidget(message_);
    detail_ = new QLabel(this);
    detail_->setWordWrap(true);
    detail_->setFont(widgets::DashboardTypography::font(13));
    detail_->setStyleSheet(textColor(Palette::messageText(widgets::Appearance::light)));
    layout->addWidget(detail_);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("app.account.unavailable.close"));
    close_->setCursor(Qt::PointingHandCursor);
    close_->setDefault(true);
    close_->setFont(widgets::DashboardTypography::font(14, QFont::Medium));
    buttons->addWidget(close_);
    layout->addLayout(buttons);
    connect(close_, &QPushButton::clicked, this, &AccountServiceUnavailableSheet::closeRequested);
    // Focus given to the card lands on the button, so a caller need not know which child takes the
    // keyboard.
    setFocusProxy(close_);
    // Registered last because retranslate uses all four child pointers.
    widgets::Localization::shared().track(this, [this] { retranslate(); });
}

void AccountServiceUnavailableSheet::retranslate() {
    title_->setText(localized("app.account.unavailable.title"));
    // DashboardSheetOverlay copies its card's accessible name, so this must be set on the card
    // itself and follow the title in each language.
    setAccessibleName(title_->text());
    message_->setText(localized("app.account.unavailable.message"));
    detail_->setText(localized("app.account.unavailable.detail"));
    close_->setText(localized("app.account.unavailable.close"));
}

}  // namespace mirel::app
