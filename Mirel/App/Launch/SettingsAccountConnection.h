#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

#include "Mirel/Account/Models/DashboardSettingsAccountModel.h"
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"

class QWidget;

namespace mirel::account {
class DashboardDeleteAccountDialog;
}
namespace mirel::settings {
class DashboardSettingsModel;
class SettingsWindow;
}  // namespace mirel::settings

namespace mirel::app {

// Connects the account to the settings window. It owns the settings' account model (over the
// account model's awaited actions) and keeps it in step with the signed-in user and avatar,
// registers the account section at the top of the overview and the account actions (delete the
// account, sign out) at its foot, shows the account model's toasts as the settings toast, lays
// the deletion confirmation over the settings window while it is asked for (closing the window is
// refused while a deletion runs; a completed deletion closes it), and discards unfinished account
// edits when the window closes. Main thread only; it must outlive the settings window.
class SettingsAccountConnection final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        account::DashboardAccountModel& account;
        account::DashboardSettingsAccountActions actions;
        settings::DashboardSettingsModel& settings;
        // The sign-in entry of a guest (the account model's presentAccount, over the dashboard).
        std::function<void()> openLogin;
        // The settings window, when it exists.
        std::function<QWidget*()> settingsWindow;
        // Closes the settings window (after the account was deleted).
        std::function<void()> closeSettings;
    };

    explicit SettingsAccountConnection(Environment environment, QObject* parent = nullptr);
    ~SettingsAccountConnection() override;

    account::DashboardSettingsAccountModel& model() { return model_; }
    // The deletion confirmation while it is shown.
    account::DashboardDeleteAccountDialog* deleteDialog() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void synchronize();
    void settingsAccountChanged();
    void discardUnfinishedEdits();

    Environment environment_;
    account::DashboardSettingsAccountModel model_;
    bool hasSynchronized_ = false;
    bool showedToast_ = false;
    std::optional<account::AccountUser> synchronizedUser_;
    std::uint64_t synchronizedAvatarRevision_ = 0;
    QPointer<account::DashboardDeleteAccountDialog> deleteDialog_;
    // The settings window blurred under the delete confirmation.
    QPointer<settings::SettingsWindow> blurredWindow_;
    QPointer<QWidget> watchedWindow_;
    settings::SettingsSectionRegistry::Registration section_ = 0;
    settings::SettingsSectionRegistry::Registration actions_ = 0;
};

}  // namespace mirel::app
