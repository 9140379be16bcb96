// Writes PNGs of the settings window of a signed-in user, off screen, with a made-up account, in
// English and Simplified Chinese: <output>/<lang>-settings-signed-in.png (the account, General
// with the crash-report switch) and <output>/<lang>-settings-signed-in-end.png (scrolled to the
// Notifications and Help groups, About and the account actions). Everything it stores goes to a
// temporary home.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/UnconfiguredAccountService.h"
#include "Mirel/App/Launch/SettingsAccountConnection.h"
#include "Mirel/App/Notifications/MirelNotificationComposition.h"
#include "Mirel/App/Windows/SettingsNotificationGroups.h"
#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/MirelSettingsComposition.h"
#include "Mirel/Settings/Storage/DashboardLocalStorageModel.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsSectionRegistry.h"
#include "Mirel/Settings/Views/SettingsWindow.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "tools/screenshots/IsolatedHome.h"

namespace {

using namespace mirel;

// Polls the condition while the event loop runs, so results delivered through events can arrive. A
// condition that already holds returns at once; otherwise it gives up after 400 rounds of 5 ms,
// about two seconds, and the caller goes on either way.
void waitFor(const std::function<bool()>& condition) {
    for (int round = 0; round < 400 && !condition(); ++round) {
        QTest::qWait(5);
    }
}

// A stored session that the service confirms for Ada; nothing else reaches a service.
class SignedInAccountService final : public account::UnconfiguredAccountService {
public:
    // Answers at once with an authenticated account, whatever the request holds, and stamps it
    // with the current time. The account's fields are given by position, so their order has to
    // follow the account type.
    account::RefreshAccountSessionResult refreshSession(
        const account::RefreshAccountSessionRequest&, std::stop_token) override {
        return {account::AccountSessionState::authenticated({"1234567890",
                                                             {},
                                                             std::string("ada@example.com"),
                                                             std::string("Ada Lovelace"),
                                                             {},
                                                             true}),
                std::chrono::system_clock::now()};
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Comes before QApplication and before any model, since the folders are taken from environment
    // variables that are read later. Both language passes share this one home.
    const std::filesystem::path home = screenshots::isolateHome("settings-screens");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    std::filesystem::create_directories(output);
    const std::filesystem::path library = home / "data" / "Mirel" / "Projects";
    std::filesystem::create_directories(library);
    for (auto [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        account::DashboardAccountModel model(std::make_shared<account::AccountUseCases>(
            std::make_shared<SignedInAccountService>(), account::CopyAccountIDUseCase(nullptr)));
        model.loadIfNeeded();
        // The session may arrive through the event loop. Waiting here means the settings window is
        // built for a user who is already signed in.
        waitFor([&] { return model.isAuthenticated(); });

        auto preferences = settings::MirelSettingsComposition::preferencesModel();
        // Given before loading starts, and kept equal to the interface language of this pass, so
        // that the preferences and the drawn texts agree.
        preferences->setUnstoredLanguage(language == widgets::InterfaceLanguage::english
                                             ? dashboard::InstallationLanguage::english
                                             : dashboard::InstallationLanguage::simplifiedChinese);
        bool loaded = false;
        // The callback writes to a local variable by reference; the wait below keeps the pass from
        // moving on while the load is still under way.
        preferences->loadIfNeeded([&] { loaded = true; });
        waitFor([&] { return loaded; });
        auto storage = settings::MirelSettingsComposition::localStorageModel(
            library, home / "cache" / "Mirel", home / "cache" / "Mirel" / "ProjectThumbnails",
            [] {});
        auto location = settings::MirelSettingsComposition::projectLibraryLocationModel(
            std::make_shared<settings::FileProjectLibraryLocationStore>(library), library,
            std::nullopt);
        settings::DashboardSettingsModel settingsModel(*preferences, *storage, *location);
        // The account connection needs the settings window, but the presenter that owns it is made
        // only further down. The lambda captures this pointer by reference, so it returns null
        // until the presenter exists and its window from then on.
        settings::SettingsWindowPresenter* presenterPointer = nullptr;
        app::SettingsAccountConnection connection{app::SettingsAccountConnection::Environment{
            model, account::DashboardSettingsAccountActions::of(model), settingsModel, [] {},
            [&]() -> QWidget* { return presenterPointer ? presenterPointer->window() : nullptr; },
            [] {}}};
        app::MirelNotificationComposition notifications(
            nullptr, QString::fromStdString((home / "config" / "Mirel.conf").string()));
        // Without an account model nothing asks the desktop's notification server; the app does
        // when it becomes active. Asked here, the row shows its state rather than a spinner.
        notifications.coordinator().applicationDidBecomeActive();
        // The authorization is empty until the answer has come in; the window is built after that
        // so the row has a state to show.
        waitFor([&] { return notifications.coordinator().authorization().has_value(); });
        auto& registry = settings::SettingsSectionRegistry::shared();
        // Registered before the presenter is made, so the window can include the groups. The
        // factory refers to `notifications` of this pass, while the registry is shared and
        // outlives it, which is why the returned handle is kept for unregistering.
        const auto groups = registry.registerSection(
            [&](settings::DashboardSettingsModel& shown) -> QWidget* {
                return app::makeSettingsNotificationGroups(
                    shown, notifications.inbox(), notifications.coordinator(), {[] {}, [] {}});
            },
            settings::SettingsSectionPlacement::notifications);
        // Stands in for the stored setting: the two lambdas read and write this local, so the
        // switch starts off and nothing is written to disk for it.
        bool crashReports = false;
        settings::DashboardSettingsOverviewActions actions;
        actions.crashReportsAllowed = [&] { return crashReports; };
        actions.setCrashReportsAllowed = [&](bool allowed) { crashReports = allowed; };
        actions.version = QStringLiteral("1.0");
        settings::SettingsWindowPresenter presenter(settingsModel, actions);
        presenterPointer = &presenter;
        // The window is asked for only after it has been presented.
        presenter.present(settings::DashboardSettingsTab::overview);
        QWidget* window = presenter.window();
        window->resize(880, 760);
        // Gives the resized window time to lay itself out. The scroll range used below depends on
        // that layout.
        QTest::qWait(300);
        // Grabs the window as it stands at the moment of the call. With prefix "en" and name
        // "-settings-signed-in.png" the file is en-settings-signed-in.png.
        const auto save = [&](const char* name) {
            window->grab().save(
                QString::fromStdString((output / (std::string(prefix) + name)).string()));
        };
        save("-settings-signed-in.png");
        // findChild returns the first scroll area it meets, or null if there is none. The bar's
        // maximum is the position at which the end of the content is in view.
        if (auto* scroll = window->findChild<QScrollArea*>()) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        QTest::qWait(100);
        save("-settings-signed-in-end.png");
        window->close();
        // Has to happen in each pass: otherwise the next window would also get this pass's groups,
        // whose factory refers to a composition that is gone by then.
        registry.unregisterSection(groups);
    }
    // After the loop, when the models and windows that used the folders have been destroyed.
    std::filesystem::remove_all(home);
    return 0;
}
