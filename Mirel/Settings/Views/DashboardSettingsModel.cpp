/*
 * Holds the state the settings views share: the selected tab, the account, the delete
 * confirmation, the importer and work flags, and the toast. Views call the setters and read the
 * state again on changed(); most setters emit only when a value really differs, which keeps
 * handlers that call back from looping. The three models passed in are held by reference and must
 * outlive this one.
 */
#include "Mirel/Settings/Views/DashboardSettingsModel.h"

#include <array>

#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::settings {

namespace {
// Indexed by the enum's numeric value, so the order must match the enumerators; "preferences"
// stands for value 2.
constexpr std::array<std::string_view, 6> kTabTexts = {"overview",  "profile",    "preferences",
                                                       "shortcuts", "localFiles", "notifications"};
}

std::string_view toString(DashboardSettingsTab tab) {
    return kTabTexts[static_cast<std::size_t>(tab)];
}

// The match is exact and case-sensitive: "localFiles" gives value 4, "localfiles" gives none.
std::optional<DashboardSettingsTab> dashboardSettingsTabFromString(std::string_view text) {
    for (std::size_t index = 0; index < kTabTexts.size(); ++index) {
        if (kTabTexts[index] == text) {
            return static_cast<DashboardSettingsTab>(index);
        }
    }
    return std::nullopt;
}

DashboardSettingsModel::DashboardSettingsModel(
    dashboard::DashboardPreferencesModel& preferences, DashboardLocalStorageModel& localStorage,
    DashboardProjectLibraryLocationModel& projectLibraryLocation, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      localStorage_(localStorage),
      projectLibraryLocation_(projectLibraryLocation) {
    toastTimer_.setSingleShot(true);
    // Only the message marks a toast as present; the detail keeps its old text until the next
    // toast.
    connect(&toastTimer_, &QTimer::timeout, this, [this] {
        toastMessage_.reset();
        Q_EMIT changed();
    });
}

void DashboardSettingsModel::setSelectedTab(DashboardSettingsTab tab) {
    if (selectedTab_ != tab) {
        selectedTab_ = tab;
        Q_EMIT changed();
    }
}

QString DashboardSettingsModel::accountLine() const {
    return account_ ? QString::fromStdString(account_->accountLabel)
                    : widgets::localized("settings.account.signedOut");
}

// Falls back from the display name to the account label, and to the local user's title when signed
// out.
QString DashboardSettingsModel::visibleDisplayName() const {
    if (account_ && !account_->displayName.empty()) {
        return QString::fromStdString(account_->displayName);
    }
    return account_ ? accountLine() : widgets::localized("settings.account.localUser");
}

void DashboardSettingsModel::synchronizeAccount(
    const std::optional<SettingsAccountPresentation>& account) {
    if (account_ == account) {
        return;
    }
    account_ = account;
    // Signing out closes the confirmation directly, even during a deletion, when
    // dismissDeleteConfirmation() would refuse. Fields are set without their setters so that one
    // signal covers the whole change.
    if (!account_) {
        showsDeleteConfirmation_ = false;
        if (selectedTab_ == DashboardSettingsTab::profile ||
            selectedTab_ == DashboardSettingsTab::notifications) {
            selectedTab_ = DashboardSettingsTab::overview;
        }
    }
    Q_EMIT changed();
}

void DashboardSettingsModel::setShowsFolderImporter(bool shows) {
    if (showsFolderImporter_ != shows) {
        showsFolderImporter_ = shows;
        Q_EMIT changed();
    }
}

void DashboardSettingsModel::setDeleting(bool deleting) {
    if (isDeleting_ != deleting) {
        isDeleting_ = deleting;
        Q_EMIT changed();
    }
}

void DashboardSettingsModel::presentDeleteConfirmation() {
    if (!isAuthenticated()) {
        return;
    }
    showsDeleteConfirmation_ = true;
    Q_EMIT changed();
}

// Has no effect while a deletion runs, so setDeleting(false) must come first.
void DashboardSettingsModel::dismissDeleteConfirmation() {
    if (isDeleting_ || !showsDeleteConfirmation_) {
        return;
    }
    showsDeleteConfirmation_ = false;
    Q_EMIT changed();
}

void DashboardSettingsModel::showToast(const QString& message, const QString& detail) {
    toastMessage_ = message;
    toastDetail_ = detail;
    // Restarts a running timer, so a toast that replaces another gets its full time.
    toastTimer_.start(kToastMilliseconds);
    Q_EMIT changed();
}

void DashboardSettingsModel::dismissToast() {
    toastTimer_.stop();
    if (toastMessage_) {
        toastMessage_.reset();
        Q_EMIT changed();
    }
}

void DashboardSettingsModel::setAccountWorkRunning(bool running) {
    if (isAccountWorkRunning_ != running) {
        isAccountWorkRunning_ = running;
        Q_EMIT changed();
    }
}

void DashboardSettingsModel::resetForClose() {
    // Sent before anything is reset, so directly connected listeners still see the state as it
    // was.
    Q_EMIT closing();
    preferences_.discardChanges();
    dismissDeleteConfirmation();
    setShowsFolderImporter(false);
    setSelectedTab(DashboardSettingsTab::overview);
}

}  // namespace mirel::settings
