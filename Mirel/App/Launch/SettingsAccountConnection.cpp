/*
 * Keeps the settings window's account parts in step with the signed-in account. Account changes
 * flow through synchronize into the section's model and the settings model; changes of the
 * section's model flow through settingsAccountChanged into the busy flags and the delete
 * confirmation dialog. The two widgets are made on demand by factories registered in a shared
 * registry, and an event filter finds the window they end up in. Closing that window discards
 * unfinished edits.
 */
#include "Mirel/App/Launch/SettingsAccountConnection.h"

#include <QEvent>
#include <QWidget>

#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"
#include "Mirel/App/Windows/SettingsAccountActions.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {

SettingsAccountConnection::SettingsAccountConnection(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), model_(environment_.actions) {
    connect(&environment_.account, &account::DashboardAccountModel::changed, this,
            &SettingsAccountConnection::synchronize);
    connect(&model_, &account::DashboardSettingsAccountModel::changed, this,
            &SettingsAccountConnection::settingsAccountChanged);
    settings::DashboardSettingsModel* settingsModel = &environment_.settings;
    // The settings model is both the context object and the only capture, so the connection ends
    // with it and the lambda never outlives what it uses.
    connect(&model_, &account::DashboardSettingsAccountModel::toastRequested, settingsModel,
            [settingsModel](const QString& message, const QString& detail) {
                settingsModel->showToast(message, detail);
            });
    // A saved profile goes back to idle once its toast has gone (hidden or dismissed).
    connect(settingsModel, &settings::DashboardSettingsModel::changed, this, [this] {
        const bool showsToast = environment_.settings.toastMessage().has_value();
        // changed also fires for other reasons, so only the step from a toast showing to none
        // counts. With showedToast_ true and no toast now, toastEnded runs once; the next change
        // finds showedToast_ false and does nothing.
        if (showedToast_ && !showsToast) {
            model_.toastEnded();
        }
        showedToast_ = showsToast;
    });
    widgets::Localization::shared().track(this, [this] {
        model_.setEnglish(widgets::Localization::shared().language() ==
                          widgets::InterfaceLanguage::english);
    });

    auto& registry = settings::SettingsSectionRegistry::shared();
    // The factory captures this and stays in the shared registry, so the destructor must
    // unregister it by the identifier kept here.
    section_ = registry.registerSection([this](settings::DashboardSettingsModel&) -> QWidget* {
        auto* section =
            new account::DashboardSettingsAccountSection(model_, environment_.openLogin);
        // Once shown, its window is watched for closing.
        section->installEventFilter(this);
        return section;
    });
    actions_ = registry.registerSection(
        [this](settings::DashboardSettingsModel&) -> QWidget* {
            return new SettingsAccountActions(environment_.account, model_);
        },
        settings::SettingsSectionPlacement::accountActions);
    // An accepted close discards unfinished edits at once, before the window fades out.
    connect(&environment_.settings, &settings::DashboardSettingsModel::closing, this,
            [this] { discardUnfinishedEdits(); });
    // The signals cover later changes only; this call brings both models to the account's present
    // state.
    synchronize();
}

// Unregistering stops the registry from calling factories whose captured this is gone. The dialog
// is parented to the settings window, not to this object, so it is deleted explicitly; deleting
// null is harmless when none is open.
SettingsAccountConnection::~SettingsAccountConnection() {
    auto& registry = settings::SettingsSectionRegistry::shared();
    registry.unregisterSection(section_);
    registry.unregisterSection(actions_);
    delete deleteDialog_.data();
}

account::DashboardDeleteAccountDialog* SettingsAccountConnection::deleteDialog() const {
    return deleteDialog_.data();
}

void SettingsAccountConnection::synchronize() {
    const std::optional<account::AccountUser>& user = environment_.account.session().user;
    const std::uint64_t revision = environment_.account.avatarRevision();
    // The revision stands in for comparing images: the same user with revision 4 after 3 still
    // goes through. hasSynchronized_ lets the first call through even when nobody is signed in and
    // the stored user is equally empty.
    if (hasSynchronized_ && user == synchronizedUser_ && revision == synchronizedAvatarRevision_) {
        return;
    }
    // Stored before the models are told, so a nested call with the same user and revision returns
    // above.
    hasSynchronized_ = true;
    synchronizedUser_ = user;
    synchronizedAvatarRevision_ = revision;
    model_.synchronizeAccount(user, environment_.account.avatarImage());
    std::optional<settings::SettingsAccountPresentation> presentation;
    if (user) {
        presentation = settings::SettingsAccountPresentation{user->accountDisplayLabel(),
                                                             user->resolvedDisplayName()};
    }
    // Signed out, the presentation is empty, which is passed on too so that the old account's
    // labels do not linger.
    environment_.settings.synchronizeAccount(presentation);
}

void SettingsAccountConnection::settingsAccountChanged() {
    using DeleteKind = account::DashboardSettingsDeletePhase::Kind;
    environment_.settings.setDeleting(model_.deletePhase().kind == DeleteKind::deleting);
    environment_.settings.setAccountWorkRunning(
        model_.profilePhase().kind == account::DashboardSettingsProfilePhase::Kind::saving ||
        model_.connectionPhase().isBusy());
    // Requiring a signed-in account also takes the dialog down when the session ends while it is
    // open.
    const bool confirming = model_.isAuthenticated() && model_.showsDeleteConfirmation();
    if (!confirming) {
        if (blurredWindow_) {
            blurredWindow_->setBlurred(false);
            blurredWindow_.clear();
        }
        if (deleteDialog_) {
            deleteDialog_->hide();
            // Deleted later rather than at once, because this can run inside a call from the
            // dialog itself. Clearing the pointer lets the next confirmation create a new dialog.
            deleteDialog_->deleteLater();
            deleteDialog_.clear();
        }
        return;
    }
    QWidget* window = environment_.settingsWindow ? environment_.settingsWindow() : nullptr;
    // Runs on every model change, so an open dialog is kept rather than stacked. Without a window
    // nothing is created, and a later change tries again.
    if (deleteDialog_ || window == nullptr) {
        return;
    }
    deleteDialog_ = new account::DashboardDeleteAccountDialog(
        model_,
        [this] {
            if (environment_.closeSettings) {
                environment_.closeSettings();
            }
        },
        window);
    // The settings page blurs under the confirmation dialog.
    if (auto* settingsWindow = dynamic_cast<settings::SettingsWindow*>(window)) {
        settingsWindow->setBlurred(true);
        // Remembered so that the blur is lifted from this same window; a window of another type
        // gets the dialog without blur.
        blurredWindow_ = settingsWindow;
    }
    deleteDialog_->show();
    deleteDialog_->raise();
    deleteDialog_->setFocus();
}

// Works in two stages. The section's Show event reveals its top-level window, which then gets this
// filter as well; if the section turns up in another window, the filter moves there. Hiding the
// section alone discards nothing, since only the watched window's Hide counts. Events are passed
// on to the base class, not swallowed.
bool SettingsAccountConnection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched != watchedWindow_.data()) {
        if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr) {
            QWidget* window = widget->window();
            if (window != widget && window != watchedWindow_.data()) {
                if (watchedWindow_) {
                    watchedWindow_->removeEventFilter(this);
                }
                watchedWindow_ = window;
                window->installEventFilter(this);
            }
        }
    } else if (event->type() == QEvent::Hide && watched == watchedWindow_.data() &&
               !event->spontaneous()) {
        // The window closed (a minimised window is hidden by the desktop, spontaneously).
        discardUnfinishedEdits();
    }
    return QObject::eventFilter(watched, event);
}

// Can run twice for one close, from the closing signal and again from the window's Hide event, so
// each step has to tolerate having nothing left to cancel.
void SettingsAccountConnection::discardUnfinishedEdits() {
    model_.cancelProfileChanges();
    model_.cancelConnectionWork();
    model_.cancelAccountIDCopy();
    model_.dismissDeleteConfirmation();
}

}  // namespace mirel::app
