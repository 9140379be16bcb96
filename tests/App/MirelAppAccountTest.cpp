// The application composed with and without an account service address: what the dashboard's
// gate asks for, the sheet its sign-in entries show, and the settings' account section.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <fstream>

#include "App/AppTestSupport.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"
#include "Mirel/App/Launch/DownloadedResourceLocations.h"
#include "Mirel/App/Launch/MirelAccountComposition.h"
#include "Mirel/App/Launch/MirelApp.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Windows/AccountServiceUnavailableSheet.h"
#include "Mirel/App/Windows/DashboardWindow.h"
#include "Mirel/App/Windows/SettingsAccountActions.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Settings/Views/SettingsWindow.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// Sets (or, with none, removes) an environment variable while it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* previous = std::getenv(name)) {
            previous_ = previous;
        }
        apply(value);
    }
    ~ScopedVariable() { apply(previous_); }

private:
    void apply(const std::optional<std::string>& value) {
        testing::settleThreadsThatReadTheEnvironment();
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> previous_;
};

class MirelAppAccountTest : public ::testing::Test {
protected:
    // A launched application; `serviceAddress` none builds it without an account service.
    std::unique_ptr<MirelApp> launch(std::optional<std::string> serviceAddress) {
        address_.emplace("MIREL_SERVICE_URL", std::move(serviceAddress));
        auto app = std::make_unique<MirelApp>(bridge);
        app->launch();
        return app;
    }

    // The account section of the settings overview, after opening the settings.
    static account::DashboardSettingsAccountSection* accountSection(MirelApp& app) {
        app.presentSettings("overview");
        return app.settingsPresenter()
            .window()
            ->findChild<account::DashboardSettingsAccountSection*>();
    }

    testing::TemporaryDesktopHome home;
    ScopedVariable credential{"MIREL_SERVICE_CLIENT_CREDENTIAL", "test-credential"};
    std::optional<ScopedVariable> address_;
    MirelMenuCommandBridge bridge;
};

TEST_F(MirelAppAccountTest, WithoutAServiceAddressNothingWaitsForASignIn) {
    auto app = launch(std::nullopt);
    EXPECT_FALSE(app->account().isServiceConfigured());
    EXPECT_FALSE(app->accountGate().isAuthenticated());
    EXPECT_TRUE(app->accountGate().allowsProjectActions());

    // The settings' sign-in card shows, over the dashboard, that no service is configured.
    account::DashboardSettingsAccountSection* section = accountSection(*app);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->loginCard()->isVisibleTo(section));
    section->loginCard()->click();
    EXPECT_TRUE(waitUntil([&] {
        return app->dashboardWindow().findChild<AccountServiceUnavailableSheet*>() != nullptr;
    }));
    EXPECT_EQ(app->dashboardWindow().findChild<account::DashboardLoginSheet*>(), nullptr);
    // No account actions for a guest.
    auto* actions = app->settingsPresenter().window()->findChild<SettingsAccountActions*>();
    ASSERT_NE(actions, nullptr);
    EXPECT_FALSE(actions->isVisibleTo(app->settingsPresenter().window()));
}

// Opened from the settings, the notice over the dashboard has the keys as it has when opened from
// the dashboard: its Close is focused, Tab stays on the notice, Return closes it, and nothing of
// the dashboard under it takes a key.
TEST_F(MirelAppAccountTest, TheNoServiceNoticeOpenedFromTheSettingsTakesTheKeys) {
    auto app = launch(std::nullopt);
    account::DashboardSettingsAccountSection* section = accountSection(*app);
    ASSERT_NE(section, nullptr);
    QWidget* settings = app->settingsPresenter().window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    section->loginCard()->setFocus();
    QTest::keyClick(section->loginCard(), Qt::Key_Return);
    AccountServiceUnavailableSheet* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = app->dashboardWindow().findChild<AccountServiceUnavailableSheet*>();
        return notice != nullptr && !settings->isVisible();
    }));
    QWidget& dashboard = app->dashboardWindow();
    dashboard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dashboard));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == notice->closeButton(); }));
    for (int press = 0; press < 20; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(notice->isAncestorOf(QApplication::focusWidget())) << "press " << press;
    }
    const auto covered = dashboard.findChildren<QAbstractButton*>();
    for (QAbstractButton* button : covered) {
        if (!notice->isAncestorOf(button) && button->isVisible()) {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil(
        [&] { return dashboard.findChild<AccountServiceUnavailableSheet*>() == nullptr; }));
    EXPECT_FALSE(app->accountGate().presentedSheet().has_value());
}

// The settings opened over the notice, and closed again, leave the notice with the keys and the
// dashboard under it covered.
TEST_F(MirelAppAccountTest, TheSettingsOpenedOverTheNoticeGiveItBackTheKeysWhenTheyClose) {
    auto app = launch(std::nullopt);
    QWidget& dashboard = app->dashboardWindow();
    dashboard.show();
    dashboard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dashboard));
    app->accountGate().setPresentedSheet(DashboardAccountPresentation::login);
    AccountServiceUnavailableSheet* notice = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        notice = dashboard.findChild<AccountServiceUnavailableSheet*>();
        return notice != nullptr && QApplication::focusWidget() == notice->closeButton();
    }));
    app->presentSettings("overview");
    QWidget* settings = app->settingsPresenter().window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
    settings->close();
    ASSERT_TRUE(waitUntil([&] { return !settings->isVisible(); }));
    dashboard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dashboard));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == notice->closeButton(); }));
    EXPECT_TRUE(notice->closeButton()->isEnabled());
    for (QAbstractButton* button : dashboard.findChildren<QAbstractButton*>()) {
        if (!notice->isAncestorOf(button) && button->isVisible()) {
            EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
        }
    }
}

TEST_F(MirelAppAccountTest, WithAServiceAddressProjectActionsAskForTheSignInSheet) {
    // Nothing answers there: the stored sign-in cannot be confirmed and nobody is signed in.
    auto app = launch("https://127.0.0.1:9");
    EXPECT_TRUE(app->account().isServiceConfigured());
    EXPECT_FALSE(app->accountGate().allowsProjectActions());

    app->dashboardModel().setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    ASSERT_TRUE(waitUntil([&] {
        return app->dashboardWindow().findChild<account::DashboardLoginSheet*>() != nullptr;
    }));
    EXPECT_EQ(app->accountGate().presentedSheet(), DashboardAccountPresentation::login);
    EXPECT_TRUE(app->workspaceWindows().empty());

    // The settings' sign-in card leads to the same sheet.
    app->accountGate().setPresentedSheet(std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        return app->dashboardWindow().findChild<account::DashboardLoginSheet*>() == nullptr;
    }));
    account::DashboardSettingsAccountSection* section = accountSection(*app);
    ASSERT_NE(section, nullptr);
    section->loginCard()->click();
    EXPECT_TRUE(waitUntil([&] {
        return app->dashboardWindow().findChild<account::DashboardLoginSheet*>() != nullptr;
    }));
}

// Writes an installed download of `release` the way the package installer leaves it.
std::filesystem::path install(const std::filesystem::path& mirel, const std::string& code,
                              const std::string& release, const std::string& kind) {
    const auto version = mirel / "Resources" / "Installed" / code / release;
    std::filesystem::create_directories(version / "payload" / kind);
    std::ofstream(version / ".mirel-installation.json") << "{}";
    return version / "payload" / kind;
}

TEST(DownloadedResourceLocations, AnswersEveryLookupThroughTheInstalledResourceLocator) {
    mirel::testing::TemporaryDirectory mirel;
    const DownloadedResourceLocations locations(mirel.path());
    install(mirel.path(), "mirel.phone.served", "1.9.0", "device");
    const auto newest = install(mirel.path(), "mirel.phone.served", "1.10.0", "device");
    // A copy the installer set aside, and a release without a receipt, are not installed.
    install(mirel.path(), "mirel.phone.served", ".invalid-0f3c", "device");
    std::filesystem::create_directories(mirel.path() / "Resources" / "Installed" /
                                        "mirel.phone.served" / "9.0.0" / "payload" / "device");

    const auto device = locations.installedDevice("mirel.phone.served");
    ASSERT_TRUE(device.has_value());
    EXPECT_EQ(device->releaseVersion, "1.10.0");
    EXPECT_EQ(device->directory, newest);
    for (const char* code : {"", "..", "a/b", "mirel.phone.missing"}) {
        EXPECT_FALSE(locations.installedDevice(code)) << code;
    }

    const auto templateFolder = install(mirel.path(), "template_served", "2.0", "template");
    EXPECT_EQ(locations.templatePayloadDirectory("template_served", "2.0"), templateFolder);
    EXPECT_EQ(locations.repositoryLocator().templatePayloadDirectory("template_served", "2.0"),
              templateFolder);
    EXPECT_FALSE(locations.templatePayloadDirectory("template_served", "1.0"));
    EXPECT_FALSE(locations.installedDevice("template_served"));  // a template, not a device
}

}  // namespace
}  // namespace mirel::app
