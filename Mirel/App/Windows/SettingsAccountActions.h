#pragma once

#include <QWidget>

class QPushButton;

namespace mirel::account {
class DashboardAccountModel;
class DashboardSettingsAccountModel;
}  // namespace mirel::account

namespace mirel::app {

// The account actions at the foot of the settings overview, shown only while someone is signed
// in: Delete Account (opens the deletion confirmation of the settings account model) and Sign
// Out (the account model's sign-out, without asking first; it reads "Signing out…" while an
// account action runs). Both are disabled while an account action runs; Delete Account also
// while a deletion runs.
class SettingsAccountActions final : public QWidget {
    Q_OBJECT
public:
    SettingsAccountActions(account::DashboardAccountModel& account,
                           account::DashboardSettingsAccountModel& settings,
                           QWidget* parent = nullptr);

    QPushButton* deleteButton() const { return delete_; }
    QPushButton* signOutButton() const { return signOut_; }

private:
    void refresh();

    account::DashboardAccountModel& account_;
    account::DashboardSettingsAccountModel& settings_;
    QPushButton* delete_ = nullptr;
    QPushButton* signOut_ = nullptr;
};

}  // namespace mirel::app
