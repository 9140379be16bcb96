/*
 * Builds and paints the dashboard's left column and keeps it in step with the account, the
 * language, the unread count and the enabled state. The constructor creates all the buttons once;
 * later updates change their text, icons, look and visibility. Clicks leave as signals, except
 * sign-out, which calls the account directly. The account's signals lead to refreshAccount, and
 * retranslate ends there too, so both paths also pass through retranslateFeedback. The account is
 * held by reference and must outlive the sidebar.
 */
#include "Mirel/Dashboard/Views/DashboardSidebar.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Mirel/Dashboard/Views/DashboardAccountAvatar.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Widgets/DashboardButtonHover.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::dashboard {

namespace {

using widgets::localized;
using widgets::Palette;

// The order of the rules matters: where several match with equal weight, the later one wins. A
// selected button under the pointer matches both hover and checked and keeps the selected
// background, and pressing it shows the pressed one. The four-string arg call fills the
// placeholders in a single pass, and %3 is used twice.
QString buttonStyle() {
    return QStringLiteral(
               "QPushButton { text-align: left; padding: 0 12px; border: none; border-radius: "
               "12px; color: %1; background: transparent; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:checked { background: %3; }"
               "QPushButton:pressed { background: %4; }"
               // Disabled: no hover tint; the selected destination keeps its background.
               "QPushButton:disabled { background: transparent; }"
               "QPushButton:checked:disabled { background: %3; }")
        .arg(Palette::dashboardTextPrimary().name(), Palette::dashboardSidebarHover().name(),
             Palette::dashboardSidebarSelected().name(), Palette::dashboardSidebarPressed().name());
}

// The account area's buttons (sign in, the profile): no background of their own, the dashboard's
// plain button style over a rounded rectangle of 9.
QString accountButtonStyle() {
    return QStringLiteral(
               "QPushButton { text-align: left; padding: 0 12px; border: none; border-radius: "
               "9px; color: %1; background: transparent; }")
        .arg(Palette::dashboardTextPrimary().name());
}

QPushButton* sidebarButton(const std::string& symbol, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setFixedHeight(42);
    button->setFont(widgets::DashboardTypography::font(14));
    button->setIcon(widgets::Icons::icon(symbol, Palette::dashboardTextPrimary()));
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(buttonStyle());
    return button;
}

}  // namespace

DashboardSidebar::DashboardSidebar(DashboardAccountPresenting& account, QWidget* parent)
    : QWidget(parent), account_(account) {
    setObjectName(QStringLiteral("dashboard.sidebar"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 52, 10, 18);
    column->setSpacing(6);
    for (DashboardDestination destination : kDashboardDestinations) {
        QPushButton* button = sidebarButton(std::string(iconSymbol(destination)), this);
        button->setCheckable(true);
        // Qt groups auto-exclusive buttons by parent, so checking one destination unchecks the
        // previous one. The sign-in and settings buttons share the parent but are not checkable,
        // so they stay outside the group.
        button->setAutoExclusive(true);
        button->setObjectName(QStringLiteral("dashboard.sidebar.") +
                              QString::fromUtf8(toString(destination).data()));
        // Uses clicked, not toggled: setSelection changes the checked state without emitting
        // destinationSelected, while a click on the destination already selected still emits it.
        connect(button, &QPushButton::clicked, this,
                [this, destination] { Q_EMIT destinationSelected(destination); });
        buttons_[destination] = button;
        column->addWidget(button);
    }
    // The secondary navigation, under a hairline, while signed in: the support chat.
    secondary_ = new QWidget(this);
    secondary_->setObjectName(QStringLiteral("dashboard.sidebar.secondary"));
    auto* secondaryColumn = new QVBoxLayout(secondary_);
    secondaryColumn->setContentsMargins(0, 12, 0, 0);
    secondaryColumn->setSpacing(4);
    feedback_ = sidebarButton("envelope", secondary_);
    feedback_->setObjectName(QStringLiteral("dashboard.sidebar.feedback"));
    // The unread badge sits on the icon's top-trailing corner.
    feedbackBadge_ = new QLabel(feedback_);
    feedbackBadge_->setObjectName(QStringLiteral("dashboard.sidebar.feedbackBadge"));
    feedbackBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    feedbackBadge_->setAlignment(Qt::AlignCenter);
    QFont badgeFont = widgets::DashboardTypography::font(8, QFont::Bold);
    feedbackBadge_->setFont(badgeFont);
    // Radius 7 is half the height of 14 that retranslateFeedback sets, which gives the badge round
    // ends.
    feedbackBadge_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: 7px; }")
            .arg(Palette::dashboardDanger().name()));
    feedbackBadge_->hide();
    connect(feedback_, &QPushButton::clicked, this, &DashboardSidebar::feedbackRequested);
    secondaryColumn->addWidget(feedback_);
    column->addSpacing(14);
    column->addWidget(secondary_);
    column->addStretch(1);
    signIn_ = sidebarButton("person.fill", this);
    signIn_->setFixedHeight(44);
    signIn_->setFont(widgets::DashboardTypography::font(14, QFont::Medium));
    signIn_->setIconSize(QSize(28, 28));
    signIn_->setObjectName(QStringLiteral("dashboard.sidebar.signIn"));
    signIn_->setStyleSheet(accountButtonStyle());
    widgets::applyDashboardPlainButtonStyle(*signIn_, 9,
                                            widgets::DashboardButtonHoverTone::standard);
    connect(signIn_, &QPushButton::clicked, this, &DashboardSidebar::signInRequested);
    column->addWidget(signIn_);
    settings_ = sidebarButton("gearshape", this);
    settings_->setFixedHeight(44);
    settings_->setIconSize(QSize(28, 28));
    settings_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(settings_, &QPushButton::customContextMenuRequested, this, [this](const QPoint& at) {
        // Shown without a nested event loop; it goes with the button.
        auto* menu = new QMenu(settings_);
        // popup returns at once, so the menu cannot live on the stack; closing it deletes it, and
        // each request builds a new one.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* signOut = menu->addAction(localized("dashboard.sidebar.signOut"));
        connect(signOut, &QAction::triggered, this, [this] { account_.logout(); });
        menu->popup(settings_->mapToGlobal(at));
    });
    settings_->setObjectName(QStringLiteral("dashboard.sidebar.settings"));
    settings_->setStyleSheet(accountButtonStyle());
    widgets::applyDashboardPlainButtonStyle(*settings_, 9,
                                            widgets::DashboardButtonHoverTone::standard);
    connect(settings_, &QPushButton::clicked, this, &DashboardSidebar::settingsRequested);
    column->addWidget(settings_);
    connect(&account_, &DashboardAccountPresenting::authenticationChanged, this,
            &DashboardSidebar::refreshAccount);
    connect(&account_, &DashboardAccountPresenting::profileChanged, this,
            &DashboardSidebar::refreshAccount);
    // Registered once all the child widgets exist, because retranslate goes on through
    // refreshAccount and dereferences them.
    widgets::Localization::shared().track(this, [this] { retranslate(); });
    setSelection(DashboardDestination::home);
}

// The destination must be one of kDashboardDestinations, otherwise at throws std::out_of_range.
// The exclusive group clears the previous selection.
void DashboardSidebar::setSelection(DashboardDestination destination) {
    buttons_.at(destination)->setChecked(true);
}

QPushButton* DashboardSidebar::button(DashboardDestination destination) const {
    return buttons_.at(destination);
}

void DashboardSidebar::retranslate() {
    for (const auto& [destination, button] : buttons_) {
        button->setText(localized(titleKey(destination)));
        button->setAccessibleName(button->text());
    }
    signIn_->setText(localized("dashboard.sidebar.signIn"));
    refreshAccount();
}

void DashboardSidebar::setSupportUnreadCount(int count) {
    supportUnreadCount_ = std::max(0, count);
    retranslateFeedback();
}

// Sets the contact button's text, badge and accessible name together from supportUnreadCount_.
// With 150 unread the badge reads 99 while the accessible name says 150; with 0 the badge is
// hidden and the plain contact name is used.
void DashboardSidebar::retranslateFeedback() {
    feedback_->setText(localized("dashboard.sidebar.contact"));
    feedbackBadge_->setVisible(supportUnreadCount_ > 0);
    // The badge counts up to 99; the accessible name carries the full count.
    feedbackBadge_->setText(QString::number(std::min(supportUnreadCount_, 99)));
    // At least 14 x 14, its corner 7 points right of and 6 above the icon's (at 12, 12, 18 wide).
    constexpr int kIconLeft = 12;
    // Follows from sidebarButton: an icon 18 high centred in a button 42 high starts at (42 - 18)
    // / 2 = 12. Changing either size there means changing these constants.
    constexpr int kIconTop = 12;
    constexpr int kIconSide = 18;
    const int badgeWidth =
        std::max(14, feedbackBadge_->fontMetrics().horizontalAdvance(feedbackBadge_->text()) + 6);
    // The right edge stays at 12 + 18 + 7 = 37 and the badge grows to the left. A text 5 wide
    // gives the minimum width 14 and x = 23; one 12 wide gives 18 and x = 19. No layout manages
    // the label, so this must run again whenever the text changes.
    feedbackBadge_->setGeometry(kIconLeft + kIconSide + 7 - badgeWidth, kIconTop - 6, badgeWidth,
                                14);
    feedback_->setAccessibleName(
        supportUnreadCount_ < 1 ? localized("dashboard.sidebar.contact")
                                : localized("dashboard.sidebar.contactUnread",
                                            {{"count", QString::number(supportUnreadCount_)}}));
}

// Brings everything that depends on the account up to date in one pass, so it can run repeatedly
// and on either account signal. Signed in shows the settings button, signed out the sign-in
// button; the hidden one is updated as well.
void DashboardSidebar::refreshAccount() {
    const bool signedIn = account_.isAuthenticated();
    secondary_->setVisible(signedIn);
    retranslateFeedback();
    signIn_->setVisible(!signedIn);
    settings_->setVisible(signedIn);
    signIn_->setText(localized("dashboard.sidebar.signIn"));
    signIn_->setAccessibleName(localized("dashboard.sidebar.signInLabel"));
    // Signed out: a person on a light disc; signed in: the avatar beside the profile name.
    QPixmap person(QSize(28, 28) * devicePixelRatioF());
    // On a display with ratio 2 the pixmap holds 56 x 56 device pixels; setting the ratio keeps
    // the drawing below in 28 x 28 coordinates.
    person.setDevicePixelRatio(devicePixelRatioF());
    person.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon, so it is not
        // copied while still being painted on.
        QPainter painter(&person);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::dashboardHover());
        painter.drawEllipse(QRectF(0, 0, 28, 28));
        widgets::Icons::icon("person.fill", Palette::dashboardTextTertiary())
            .paint(&painter, QRect(7, 7, 14, 14));
    }
    signIn_->setIcon(QIcon(person));
    // Trimmed first, so a name made of spaces counts as empty and gets the localized fallback.
    const QString trimmed = QString::fromStdString(account_.displayName()).trimmed();
    const QString name = !trimmed.isEmpty() ? trimmed : localized("dashboard.sidebar.mirelUser");
    // Signed in on the stored session while the service is out of reach: said beside the name.
    const bool offline = signedIn && account_.isOffline();
    const QString shown =
        offline ? localized("dashboard.sidebar.offlineName", {{"name", name}}) : name;
    settings_->setText(shown);
    settings_->setAccessibleName(name);
    settings_->setAccessibleDescription(offline ? localized("dashboard.sidebar.offline")
                                                : QString());
    settings_->setToolTip(offline ? localized("dashboard.sidebar.offline")
                                  : localized("dashboard.sidebar.settings"));
    // The initial comes from the account's resolved display name, not the shown fallback.
    const QString avatarName = QString::fromStdString(account_.avatarName()).trimmed();
    // With no avatar name the renderer receives nullopt rather than an empty string. The size 28
    // matches the icon size set in the constructor.
    settings_->setIcon(QIcon(DashboardAccountAvatar::render(
        avatarName.isEmpty() ? std::nullopt : std::optional<QString>(avatarName),
        account_.avatarImage(), 28, DashboardAccountAvatarStyle::sidebar, devicePixelRatioF())));
}

void DashboardSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Palette::dashboardSidebar());
    painter.setPen(Palette::dashboardBorder());
    painter.drawLine(width() - 1, 0, width() - 1, height());
    // The line goes when the secondary navigation is hidden after sign-out. It is drawn on the
    // sidebar and shows through because the plain child widget paints no background; the child's
    // top margin of 12 keeps the contact button clear of it.
    if (secondary_->isVisible()) {
        // The hairline over the secondary navigation.
        QColor hairline = Palette::dashboardBorder();
        hairline.setAlphaF(0.55);
        const QRect area = secondary_->geometry();
        painter.fillRect(QRectF(area.left(), area.top(), area.width(), 0.5), hairline);
    }
}

void DashboardSidebar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        updateEnabledLook();
    }
}

// Hidden buttons are included, so one that appears while the sidebar is disabled is already
// dimmed. The unread badge dims with its parent button.
void DashboardSidebar::updateEnabledLook() {
    std::vector<QWidget*> buttons{feedback_, signIn_, settings_};
    for (const auto& [destination, button] : buttons_) {
        buttons.push_back(button);
    }
    for (QWidget* button : buttons) {
        if (isEnabled()) {
            button->setGraphicsEffect(nullptr);
        } else {
            // An effect can serve one widget, so each button gets its own. setGraphicsEffect takes
            // ownership and deletes the previous effect, so repeated calls don't pile up.
            auto* effect = new QGraphicsOpacityEffect(button);
            effect->setOpacity(0.52);
            button->setGraphicsEffect(effect);
        }
    }
}

}  // namespace mirel::dashboard
