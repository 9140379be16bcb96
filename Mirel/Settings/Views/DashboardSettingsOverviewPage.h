#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace mirel::settings {

class DashboardSettingsModel;

// What the overview page needs of the rest of the application.
struct DashboardSettingsOverviewActions {
    // The account area's sign-in entry (the signed-out account section's button).
    std::function<void()> openAccount;
    // Starts a software update check; none while no updater exists.
    std::function<void()> checkForUpdates;
    // Whether a check may start now (none: whenever `checkForUpdates` exists); asked each time
    // the page shows and after every click.
    std::function<bool()> canCheckForUpdates;
    // The crash-report consent (none: the row is not shown).
    std::function<bool()> crashReportsAllowed;
    std::function<void(bool)> setCrashReportsAllowed;
    QUrl termsURL;
    QUrl privacyURL;
    QString version;
};

// The settings' main page: the account section (the registered sections, or the signed-out
// account summary), General (language, keyboard shortcuts, crash reports), Local Files, the
// registered notification and help groups, About, the registered account actions and the version
// line. It keeps no state of its own.
class DashboardSettingsOverviewPage final : public QWidget {
public:
    DashboardSettingsOverviewPage(DashboardSettingsModel& model,
                                  DashboardSettingsOverviewActions actions,
                                  QWidget* parent = nullptr);

    // Chooses a language as the language menu does (toast, switch, save).
    void selectLanguage(bool english);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshUpdateRow();

    DashboardSettingsModel* model_ = nullptr;
    DashboardSettingsOverviewActions actions_;
    QWidget* updateRow_ = nullptr;
};

}  // namespace mirel::settings
