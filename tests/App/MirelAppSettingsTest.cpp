/*
 * Runs the whole application inside the test process and checks which settings survive from one
 * run to the next: the library folder, shortcuts, interface language and crash report consent. A
 * run begins with the fixture's launch() and ends when the returned object is destroyed, so inner
 * scopes separate the runs of one test. The runs of a test share one temporary home, which is how
 * a later run finds what an earlier one stored. The interface language and the terminating flag
 * are process-wide and outlive a run, so tests set them again between runs. Much of the work
 * finishes later than the call that starts it, hence the polling with waitUntil before results are
 * read.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <fstream>

#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/MirelAccountComposition.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Menus/MirelMenuLayout.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {
namespace {

using dashboard::DashboardPreferencesModel;
using dashboard::MirelCommandID;
using settings::DashboardProjectLibraryLocationModel;
using settings::DashboardSettingsTab;
using testing::waitUntil;

// Sets the locale identifier and the shared Localization together, so that code reading either one
// sees the same language. Called before launch(), it plays the part of the desktop's language;
// called between runs, it wipes out the language the last run left in the process.
void setInterfaceLanguage(widgets::InterfaceLanguage language) {
    support::InterfaceLanguage::setCurrentLocaleIdentifier(
        std::string(widgets::localeIdentifier(language)));
    widgets::Localization::shared().setLanguage(language);
}

// The application objects are locals of the test bodies, so they are destroyed before the members
// here. The launcher callback relies on that, since it captures the fixture and writes to
// helperLaunches.
class MirelAppSettingsTest : public ::testing::Test {
protected:
    // Both values are process-wide, so without this a test that ended in a quit or in Chinese
    // would change the starting point of the next one. It also runs after a failed ASSERT has left
    // the test body early.
    void TearDown() override {
        MirelApplicationDelegate::setTerminatingForTesting(false);
        setInterfaceLanguage(widgets::InterfaceLanguage::english);
    }

    // Launches a run of the application whose relaunch helper is recorded, not started.
    std::unique_ptr<MirelApp> launch() {
        auto app = std::make_unique<MirelApp>(bridge);
        // Installed before app->launch(), so a relaunch requested at any point of the run ends up
        // in the recorder. Returning true reports the helper as started, which lets the quit that
        // follows go ahead.
        app->setRelaunchHelperLauncherForTesting([this](const std::vector<std::string>& arguments) {
            helperLaunches.push_back(arguments);
            return true;
        });
        app->launch();
        return app;
    }

    // True only when the first load is done and the model is idle again. The second condition
    // matters after a change: hasLoaded() alone says nothing about the phase the model is in now.
    static bool preferencesLoaded(MirelApp& app) {
        return app.preferencesModel().hasLoaded() &&
               app.preferencesModel().phase().kind == DashboardPreferencesModel::Phase::Kind::idle;
    }

    // Declared first, so it is set up before the bridge and removed after it.
    testing::TemporaryDesktopHome home;
    MirelMenuCommandBridge bridge;
    // One entry per relaunch request, holding its arguments. It is not cleared between the runs of
    // a test, so an unchanged size after a later launch means that run asked for no relaunch.
    std::vector<std::vector<std::string>> helperLaunches;
};

// Three runs on one home: the first picks a folder, the second starts in it, and the third starts
// after it has been deleted.
TEST_F(MirelAppSettingsTest, AChosenLibraryIsActivatedByTheRelaunchAndAVanishedOneFallsBack) {
    const std::filesystem::path chosen = home.root() / "Films";
    std::filesystem::create_directories(chosen);
    {
        auto app = launch();
        EXPECT_EQ(app->library().libraryID, "managed-default");
        EXPECT_FALSE(app->settingsPresenter().window());  // nothing to recover at launch

        // The settings command of the dashboard's menus opens the one settings window.
        DashboardWindow& dashboard = app->dashboardWindow();
        QAction* settings = nullptr;
        // The action is looked up and validated anew on each poll, because it may not exist or be
        // enabled right after launch. Once the wait succeeds, the pointer left in settings is not
        // null.
        ASSERT_TRUE(waitUntil([&] {
            settings = app->delegate().action(
                dashboard, MirelMenuLayout::commandIdentifier(MirelCommandID::settings));
            app->delegate().refreshValidation();
            return settings != nullptr && settings->isEnabled();
        }));
        settings->trigger();
        // window() is null until the settings are first opened, so it is tested before
        // isVisible().
        ASSERT_TRUE(waitUntil([&] {
            return app->settingsPresenter().window() &&
                   app->settingsPresenter().window()->isVisible();
        }));
        EXPECT_EQ(app->settingsModel().selectedTab(), DashboardSettingsTab::preferences);

        // Choosing the folder commits it as pending and relaunches through an approved quit.
        DashboardProjectLibraryLocationModel& location =
            app->settingsModel().projectLibraryLocation();
        // The location model loads on its own time; the folder is chosen only once its state is
        // loaded.
        ASSERT_TRUE(waitUntil([&] {
            return location.phase().kind ==
                   DashboardProjectLibraryLocationModel::Phase::Kind::loaded;
        }));
        location.selectDirectory(chosen);
        ASSERT_TRUE(waitUntil([&] { return MirelApplicationDelegate::isTerminating(); }));
        // The choice is recorded, but this run still works in the managed library, so the state is
        // not yet active.
        EXPECT_EQ(location.snapshot().effectiveState,
                  settings::ProjectLibraryEffectiveState::requiresRelaunch);
        // The two ASSERTs guard the indexing below. Of the five arguments, index 3 is the process
        // ID, which is the test's own because the application runs inside it, and index 4 is the
        // executable's path.
        ASSERT_EQ(helperLaunches.size(), 1u);
        ASSERT_EQ(helperLaunches[0].size(), 5u);
        EXPECT_EQ(helperLaunches[0][3], std::to_string(::getpid()));
        EXPECT_EQ(helperLaunches[0][4], QCoreApplication::applicationFilePath().toStdString());
        EXPECT_FALSE(app->settingsPresenter().window()->isVisible());
    }
    // The flag outlives the application object. Left set, it would make the next run start as if
    // already quitting, and the last check of this test would fail.
    MirelApplicationDelegate::setTerminatingForTesting(false);

    // The next run activates the chosen folder, with its own thumbnail cache.
    std::string chosenID;
    {
        auto app = launch();
        EXPECT_EQ(app->library().source, ActivatedProjectLibraryLocation::Source::userSelected);
        // The expected path is standardized first, so the comparison does not depend on how
        // home.root() is spelled.
        EXPECT_EQ(app->library().directory, settings::standardizedDirectory(chosen));
        EXPECT_FALSE(app->library().pendingFailure);
        chosenID = app->library().libraryID;
        EXPECT_NE(chosenID, "managed-default");
        EXPECT_EQ(app->thumbnailDirectory(),
                  home.cacheHome() / "Mirel" / "ProjectLibraries" / chosenID / "ProjectThumbnails");
        EXPECT_FALSE(app->settingsPresenter().window());
        DashboardProjectLibraryLocationModel& location =
            app->settingsModel().projectLibraryLocation();
        ASSERT_TRUE(waitUntil([&] {
            return location.phase().kind ==
                   DashboardProjectLibraryLocationModel::Phase::Kind::loaded;
        }));
        EXPECT_EQ(location.snapshot().effectiveState,
                  settings::ProjectLibraryEffectiveState::active);
        // Still the single entry of the first run: starting in the chosen folder asks for no
        // further relaunch.
        EXPECT_TRUE(helperLaunches.size() == 1u);
    }

    // With the folder gone the managed library is used and the settings open on the local files,
    // also when asked for the general settings.
    std::filesystem::remove_all(chosen);
    auto app = launch();
    EXPECT_EQ(app->library().libraryID, "managed-default");
    EXPECT_EQ(app->library().directory, home.library());
    ASSERT_TRUE(app->library().pendingFailure);
    // Read without waiting: after a failed activation the window is already there when launch()
    // returns. In the two earlier runs it was null at this point.
    ASSERT_NE(app->settingsPresenter().window(), nullptr);
    EXPECT_TRUE(app->settingsPresenter().window()->isVisible());
    EXPECT_EQ(app->settingsModel().selectedTab(), DashboardSettingsTab::localFiles);
    // Closed first, so that the next call has to present the window again. The request for
    // "preferences" is then redirected to the local files, while "shortcuts" is honoured, so the
    // redirect does not take over each request.
    app->settingsPresenter().window()->close();
    app->presentSettings("preferences");
    EXPECT_EQ(app->settingsModel().selectedTab(), DashboardSettingsTab::localFiles);
    app->presentSettings("shortcuts");
    EXPECT_EQ(app->settingsModel().selectedTab(), DashboardSettingsTab::shortcuts);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
}

// A library whose root cannot hold its lock folder (or that cannot be written at all) starts for
// viewing: the run goes on with it, and one alert over the dashboard says why no change can be
// saved.
TEST_F(MirelAppSettingsTest, ALibraryThatCannotBeChangedStartsForViewingAndSaysSoOnce) {
    // An ofstream does not create parent folders, so the library must exist first. A plain file
    // named .locks then prevents a folder of that name from being created, which works even for a
    // user whom file permissions would not stop.
    std::filesystem::create_directories(home.library());
    std::ofstream(home.library() / ".locks") << "in the way";
    auto app = launch();
    EXPECT_EQ(app->library().directory, home.library());
    EXPECT_TRUE(app->library().readOnly);
    // Searches afresh on each call, because the box appears after launch and is gone after it is
    // accepted; a stored list could hold dangling pointers.
    const auto alerts = [&] {
        return app->dashboardWindow().findChildren<QMessageBox*>(
            QStringLiteral("app.library-read-only"));
    };
    // The size is compared first, so front() is never called on an empty list. Requiring exactly
    // one also catches a repeated alert.
    ASSERT_TRUE(waitUntil([&] { return alerts().size() == 1 && alerts().front()->isVisible(); }));
    EXPECT_TRUE(alerts().front()->informativeText().contains(
        QString::fromStdString(home.library().string())));
    // The lock folder in the way is named, with no claim that the folder cannot be written and
    // no restart asked for: the next opening of a project takes its lock again.
    EXPECT_TRUE(app->library().lockFolderUnusable);
    // The full text names the path of .locks. That path begins with the library's own path, which
    // is why the contains() check above holds as well.
    EXPECT_EQ(alerts().front()->informativeText(),
              widgets::localized(
                  "app.library.lockFolderUnusable",
                  {{"path", QString::fromStdString((home.library() / ".locks").string())}}));
    alerts().front()->accept();
    // findChildren() also returns hidden boxes, so an empty list means the alert has left the
    // dashboard's children and is not merely hidden.
    ASSERT_TRUE(waitUntil([&] { return alerts().isEmpty(); }));
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
}

TEST_F(MirelAppSettingsTest, StoredShortcutsAndLanguageReachTheMenusAndLastAcrossRuns) {
    const std::string openProject = MirelMenuLayout::commandIdentifier(MirelCommandID::openProject);
    {
        auto app = launch();
        ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
        DashboardPreferencesModel& preferences = app->preferencesModel();
        // Empty means the callback has not run yet, which keeps "no answer so far" apart from
        // "answered with a failure".
        std::optional<dashboard::DashboardPreferencesOutcome> outcome;
        preferences.setShortcut(
            {"j",
             {dashboard::InstallationShortcutModifiers::kCommand |
              dashboard::InstallationShortcutModifiers::kOption}},
            MirelCommandID::openProject,
            [&](const dashboard::DashboardPreferencesOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->succeeded());
        // Polled separately from the outcome, since a successful write does not by itself prove
        // that the menu was updated. The key "j" with kCommand and kOption appears there as
        // Ctrl+Alt+J.
        ASSERT_TRUE(waitUntil([&] {
            QAction* action = app->delegate().action(app->dashboardWindow(), openProject);
            return action && action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Alt+J"));
        }));

        // Still holds the shortcut's result; without the reset, the wait below would pass at once
        // on the old answer.
        outcome.reset();
        preferences.selectLanguage(
            dashboard::DashboardSettingsLanguage::simplifiedChinese,
            [&](const dashboard::DashboardPreferencesOutcome& done) { outcome = done; });
        // Checked without waiting: the language on screen has switched by the time
        // selectLanguage() returns.
        EXPECT_EQ(widgets::Localization::shared().language(),
                  widgets::InterfaceLanguage::simplifiedChinese);
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->succeeded());
        ASSERT_TRUE(waitUntil([&] {
            QAction* action = app->delegate().action(app->dashboardWindow(), openProject);
            return action && action->text() == QStringLiteral("打开项目…");
        }));
    }

    // A new run starts in the desktop's English and takes the stored choices once they are read.
    setInterfaceLanguage(widgets::InterfaceLanguage::english);
    // Had the language not been put back to English just above, it would still be Chinese from the
    // first run, and the checks below would pass even if nothing had been read from storage.
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
    EXPECT_EQ(widgets::Localization::shared().language(),
              widgets::InterfaceLanguage::simplifiedChinese);
    ASSERT_TRUE(waitUntil([&] {
        QAction* action = app->delegate().action(app->dashboardWindow(), openProject);
        return action && action->shortcut() == QKeySequence(QStringLiteral("Ctrl+Alt+J")) &&
               action->text() == QStringLiteral("打开项目…");
    }));
}

// Taking over the desktop's language must not count as a choice: the model reports Chinese, yet
// its revision stays 0 and no preferences file is written.
TEST_F(MirelAppSettingsTest, WithNothingStoredTheDesktopLanguageStays) {
    setInterfaceLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
    EXPECT_EQ(app->preferencesModel().revision(), 0);
    EXPECT_EQ(app->preferencesModel().language(),
              dashboard::DashboardSettingsLanguage::simplifiedChinese);
    EXPECT_EQ(widgets::Localization::shared().language(),
              widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_FALSE(std::filesystem::exists(home.dataHome() / "Mirel" / "Settings" /
                                         "installation-preferences.json"));
}

// On a Chinese desktop the first run speaks Chinese; what the user then stores (English, which
// equals the stored default, or only a shortcut) decides every later run.
TEST_F(MirelAppSettingsTest, AChoiceMadeOnAChineseDesktopLastsAcrossRuns) {
    // Uses EXPECT_TRUE because ASSERT_TRUE expands to a return without a value, which does not
    // compile in a lambda that returns the application.
    const auto relaunchOnChineseDesktop = [&] {
        setInterfaceLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        auto app = launch();
        EXPECT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
        return app;
    };
    {
        auto app = relaunchOnChineseDesktop();
        std::optional<dashboard::DashboardPreferencesOutcome> outcome;
        app->preferencesModel().setShortcut(
            {"j",
             {dashboard::InstallationShortcutModifiers::kCommand |
              dashboard::InstallationShortcutModifiers::kOption}},
            MirelCommandID::openProject,
            [&](const dashboard::DashboardPreferencesOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value() && preferencesLoaded(*app); }));
        // Storing only a shortcut must not pull the screen over to the stored default, English.
        EXPECT_EQ(widgets::Localization::shared().language(),
                  widgets::InterfaceLanguage::simplifiedChinese);
    }
    {
        // A shortcut write keeps the language shown with it.
        auto app = relaunchOnChineseDesktop();
        EXPECT_EQ(app->preferencesModel().language(),
                  dashboard::DashboardSettingsLanguage::simplifiedChinese);
        std::optional<dashboard::DashboardPreferencesOutcome> outcome;
        app->preferencesModel().selectLanguage(
            dashboard::DashboardSettingsLanguage::english,
            [&](const dashboard::DashboardPreferencesOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->succeeded());
        EXPECT_EQ(widgets::Localization::shared().language(), widgets::InterfaceLanguage::english);
    }
    // The desktop is Chinese again, so English here can only come from the stored choice.
    auto app = relaunchOnChineseDesktop();
    EXPECT_EQ(app->preferencesModel().language(), dashboard::DashboardSettingsLanguage::english);
    EXPECT_EQ(widgets::Localization::shared().language(), widgets::InterfaceLanguage::english);
}

// Here English is the first thing ever stored. As it equals the stored default, a write skipped as
// "no change" would go unnoticed in this run and bring Chinese back in the next.
TEST_F(MirelAppSettingsTest, EnglishChosenFirstOnAChineseDesktopIsStored) {
    setInterfaceLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    {
        auto app = launch();
        ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
        std::optional<dashboard::DashboardPreferencesOutcome> outcome;
        app->preferencesModel().selectLanguage(
            dashboard::DashboardSettingsLanguage::english,
            [&](const dashboard::DashboardPreferencesOutcome& done) { outcome = done; });
        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->succeeded());
        EXPECT_EQ(app->preferencesModel().language(),
                  dashboard::DashboardSettingsLanguage::english);
    }
    setInterfaceLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
    EXPECT_EQ(app->preferencesModel().language(), dashboard::DashboardSettingsLanguage::english);
    EXPECT_EQ(widgets::Localization::shared().language(), widgets::InterfaceLanguage::english);
}

// The toast answers the language on screen: leaving the desktop's Chinese for English is an
// update even though English equals the stored default, and Qt's own texts follow the switch.
TEST_F(MirelAppSettingsTest, LeavingTheDesktopsChineseForEnglishReportsAnUpdate) {
    setInterfaceLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
    // translate() returns the source text when no installed translator knows it. "Cancel"
    // therefore gives "取消" while the Chinese texts are installed and "Cancel" again after the
    // switch.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    // A file dialog text the system's Qt translations lack comes from our tables.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
              QStringLiteral("文件夹"));
    app->presentSettings("overview");
    QWidget* window = app->settingsPresenter().window();
    ASSERT_NE(window, nullptr);
    QAction* english = nullptr;
    // The language item carries its own name, so it can be found by the text "English" while the
    // rest of the window is Chinese.
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("English")) {
            english = action;
        }
    }
    ASSERT_NE(english, nullptr);
    english->trigger();
    ASSERT_TRUE(waitUntil([&] { return app->settingsModel().toastMessage().has_value(); }));
    // The message itself is already in English, so it was worded after the language had changed.
    EXPECT_EQ(*app->settingsModel().toastMessage(), QStringLiteral("Language updated"));
    EXPECT_EQ(widgets::Localization::shared().language(), widgets::InterfaceLanguage::english);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
              QStringLiteral("Folder"));
}

// Crash reports leave only with consent, which the General group records; the Notifications and
// Help groups are for a signed-in user.
TEST_F(MirelAppSettingsTest, TheCrashReportSwitchRecordsTheConsent) {
    auto app = launch();
    ASSERT_TRUE(waitUntil([&] { return preferencesLoaded(*app); }));
    EXPECT_FALSE(app->account().crashReportUploadAllowed());
    app->presentSettings("overview");
    QWidget* window = app->settingsPresenter().window();
    ASSERT_NE(window, nullptr);
    auto* crashReports =
        window->findChild<QAbstractButton*>(QStringLiteral("settings.crashReports"));
    ASSERT_NE(crashReports, nullptr);
    EXPECT_FALSE(crashReports->isChecked());
    // click() acts like a user's press, so this covers the path from the switch to the account.
    // The first click grants consent and the second withdraws it, each visible in the account at
    // once.
    crashReports->click();
    EXPECT_TRUE(app->account().crashReportUploadAllowed());
    crashReports->click();
    EXPECT_FALSE(app->account().crashReportUploadAllowed());

    QWidget* groups = window->findChild<QWidget*>(QStringLiteral("settings.notificationGroups"));
    ASSERT_NE(groups, nullptr);
    // isVisibleTo() asks whether the widget would show if the window did, so the result does not
    // depend on the window being on screen. The widget exists but stays hidden, as nobody signs in
    // during this test.
    EXPECT_FALSE(groups->isVisibleTo(window));
}

}  // namespace
}  // namespace mirel::app
