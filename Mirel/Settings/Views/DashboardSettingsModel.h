#pragma once

#include <QObject>
#include <QTimer>
#include <optional>
#include <string>

namespace mirel::dashboard {
class DashboardPreferencesModel;
}

namespace mirel::settings {

class DashboardLocalStorageModel;
class DashboardProjectLibraryLocationModel;

// The page the settings window shows (the shortcut editor for `shortcuts`, the overview for every
// other tab).
enum class DashboardSettingsTab {
    overview,
    profile,
    preferences,
    shortcuts,
    localFiles,
    notifications
};
std::string_view toString(DashboardSettingsTab tab);
std::optional<DashboardSettingsTab> dashboardSettingsTabFromString(std::string_view text);

// The signed-in account as the settings show it; the account area pushes it in.
struct SettingsAccountPresentation {
    std::string accountLabel;  // e-mail or the account's label
    std::string displayName;
    friend bool operator==(const SettingsAccountPresentation&,
                           const SettingsAccountPresentation&) = default;
};

// The state behind the settings window: the selected tab, the account's presentation, the
// account-deletion confirmation, the folder picker flag and a short-lived toast; it carries the
// three collaborator models so that every page reaches them through this one object. Account
// operations belong to the account area, which adds its section through the section registry
// and drives the account fields here. Main thread.
class DashboardSettingsModel final : public QObject {
    Q_OBJECT
public:
    static constexpr int kToastMilliseconds = 2200;

    DashboardSettingsModel(dashboard::DashboardPreferencesModel& preferences,
                           DashboardLocalStorageModel& localStorage,
                           DashboardProjectLibraryLocationModel& projectLibraryLocation,
                           QObject* parent = nullptr);

    dashboard::DashboardPreferencesModel& preferences() const { return preferences_; }
    DashboardLocalStorageModel& localStorage() const { return localStorage_; }
    DashboardProjectLibraryLocationModel& projectLibraryLocation() const {
        return projectLibraryLocation_;
    }

    DashboardSettingsTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(DashboardSettingsTab tab);

    bool isAuthenticated() const { return account_.has_value(); }
    // The account line: the account's label, or the signed-out text.
    QString accountLine() const;
    QString visibleDisplayName() const;
    // A signed-in account, or none after signing out (which also leaves the profile and
    // notification tabs for the overview).
    void synchronizeAccount(const std::optional<SettingsAccountPresentation>& account);

    bool showsFolderImporter() const { return showsFolderImporter_; }
    void setShowsFolderImporter(bool shows);

    bool showsDeleteConfirmation() const { return showsDeleteConfirmation_; }
    bool isDeleting() const { return isDeleting_; }
    void setDeleting(bool deleting);
    // Only for a signed-in account.
    void presentDeleteConfirmation();
    // Not while a deletion runs.
    void dismissDeleteConfirmation();

    const std::optional<QString>& toastMessage() const { return toastMessage_; }
    const QString& toastDetail() const { return toastDetail_; }
    // Shows a toast for 2.2 seconds; a new one replaces the old at once.
    void showToast(const QString& message, const QString& detail = {});
    void dismissToast();

    // Account work that closing would abandon (a profile save, a code request, a binding or an
    // unbinding); the account area reports it.
    bool isAccountWorkRunning() const { return isAccountWorkRunning_; }
    void setAccountWorkRunning(bool running);
    // Whether closing is refused now (a deletion or other account work runs).
    bool refusesToClose() const { return isDeleting_ || isAccountWorkRunning_; }
    // The close button is disabled while account work runs; during a deletion the confirmation
    // covers the window and the refusal alone holds.
    bool canUseCloseButton() const { return !isAccountWorkRunning_; }
    // What closing does: the preference draft is discarded, the confirmation closed and the
    // overview selected for the next opening; `closing` tells the other areas to discard theirs.
    void resetForClose();

Q_SIGNALS:
    void changed();
    // An accepted close, before the window hides.
    void closing();

private:
    dashboard::DashboardPreferencesModel& preferences_;
    DashboardLocalStorageModel& localStorage_;
    DashboardProjectLibraryLocationModel& projectLibraryLocation_;
    DashboardSettingsTab selectedTab_ = DashboardSettingsTab::overview;
    std::optional<SettingsAccountPresentation> account_;
    bool showsFolderImporter_ = false;
    bool showsDeleteConfirmation_ = false;
    bool isDeleting_ = false;
    bool isAccountWorkRunning_ = false;
    std::optional<QString> toastMessage_;
    QString toastDetail_;
    QTimer toastTimer_;
};

}  // namespace mirel::settings
