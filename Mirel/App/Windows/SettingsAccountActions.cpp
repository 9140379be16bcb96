/*
 * Builds two stacked buttons whose clicks go straight to the two account models, and keeps their
 * texts, their enabled state and the widget's visibility in step with those models. No account
 * state is cached here: a change signal from either model, or a call from the localization
 * tracker, runs refresh(), which reads the state anew. Both models are held by reference and have
 * to stay alive as long as refresh() can run.
 */
#include "Mirel/App/Windows/SettingsAccountActions.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Settings/Views/DashboardSettingsColor.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::app {

namespace {

namespace Color = settings::DashboardSettingsColor;

// The style sheet is filled once, here. QColor::name() gives #rrggbb, so an alpha value in these
// colours does not reach it. darker(104) divides the brightness by 1.04: a fill with a value of
// 240 hovers at about 231.
QPushButton* actionButton(const char* name, const char* symbol, const QColor& text,
                          const QColor& fill, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(48);
    button->setFont(widgets::DashboardTypography::font(14, QFont::Medium));
    button->setIcon(widgets::Icons::icon(symbol, text));
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: "
                       "12px; } QPushButton:hover { background: %3; } QPushButton:disabled { "
                       "color: %4; }")
            .arg(text.name(), fill.name(), fill.darker(104).name(), Color::tertiary().name()));
    return button;
}

}  // namespace

SettingsAccountActions::SettingsAccountActions(account::DashboardAccountModel& account,
                                               account::DashboardSettingsAccountModel& settings,
                                               QWidget* parent)
    : QWidget(parent), account_(account), settings_(settings) {
    setObjectName(QStringLiteral("settings.account-actions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(12);
    // Both buttons have to exist before the connections and the tracking below, since refresh()
    // uses them without a null test.
    delete_ = actionButton("settings.delete-account", "person.crop.circle.badge.minus",
                           Color::red(), Color::redSoft(), this);
    signOut_ = actionButton("settings.logout", "rectangle.portrait.and.arrow.right",
                            Color::primary(), Color::field(), this);
    layout->addWidget(delete_);
    layout->addWidget(signOut_);
    // The model is the receiver, so the connection ends with the button or the model, whichever
    // goes first.
    connect(delete_, &QPushButton::clicked, &settings_,
            &account::DashboardSettingsAccountModel::presentDeleteConfirmation);
    connect(signOut_, &QPushButton::clicked, &account_, &account::DashboardAccountModel::logout);
    connect(&account_, &account::DashboardAccountModel::changed, this,
            &SettingsAccountActions::refresh);
    connect(&settings_, &account::DashboardSettingsAccountModel::changed, this,
            &SettingsAccountActions::refresh);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

void SettingsAccountActions::refresh() {
    using DeleteKind = account::DashboardSettingsDeletePhase::Kind;
    const bool running = account_.isPerformingAction();
    // Shown by its page unless hidden here; never shown on its own as a window.
    if (!settings_.isAuthenticated()) {
        // hide() is explicit, so a later show of the parent does not bring the widget back; that
        // takes the show() below, at the next refresh after a sign-in.
        hide();
    } else if (parentWidget() != nullptr) {
        show();
    }
    delete_->setText(widgets::localized("app.settings.deleteAccount"));
    // A running deletion blocks this button alone: with no account action running and the phase at
    // deleting, Delete Account is disabled while Sign Out stays enabled.
    delete_->setEnabled(!running && settings_.deletePhase().kind != DeleteKind::deleting);
    signOut_->setText(
        widgets::localized(running ? "app.settings.signingOut" : "app.settings.signOut"));
    signOut_->setEnabled(!running);
}

}  // namespace mirel::app
