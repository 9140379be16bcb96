// The settings window over the account: the section and actions follow the signed-in user, the
// account's toasts show as the settings toast, the deletion confirmation lies over the window,
// and closing the window discards unfinished account edits.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

#include "AccountViews/FakeAccountService.h"
#include "App/AppTestSupport.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Views/DashboardDeleteAccountDialog.h"
#include "Mirel/Account/Views/DashboardSettingsAccountSection.h"
#include "Mirel/App/Launch/SettingsAccountConnection.h"
#include "Mirel/App/Windows/SettingsAccountActions.h"
#include "Mirel/App/Windows/SettingsNotificationGroups.h"
#include "Mirel/Dashboard/Preferences/DashboardPreferencesModel.h"
#include "Mirel/Notifications/System/SystemNotificationRecords.h"
#include "Mirel/Settings/Library/DashboardProjectLibraryLocationModel.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Settings/MirelSettingsComposition.h"
#include "Mirel/Settings/Views/DashboardSettingsModel.h"
#include "Mirel/Settings/Views/SettingsWindow.h"

namespace mirel::app {
namespace {

using account::testing::FakeAccountService;
using testing::ada;
using testing::waitUntil;

// Remembers what was copied.
class RecordingClipboard final : public account::AccountIDClipboardWriting {
public:
    void writeText(const std::string& text) override { copied = text; }
    std::string copied;
};

class SettingsAccountConnectionTest : public ::testing::Test {
protected:
    // The body runs after the members are built, yet before a test can call signIn(), so the first
    // refresh already finds this answer. Without signIn() the model stays a guest.
    SettingsAccountConnectionTest() {
        std::filesystem::create_directories(home.library());
        fake->onRefresh = [] {
            return account::RefreshAccountSessionResult{
                account::AccountSessionState::authenticated(ada()), {}};
        };
    }

    // A deletion held by the test is let go before anything is torn down.
    ~SettingsAccountConnectionTest() override { *answer = true; }

    // The session arrives asynchronously, hence the wait. A failed ASSERT here leaves this helper
    // but not the calling test.
    void signIn() {
        model.loadIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return model.isAuthenticated(); }));
    }

    // Opens the settings window on its overview.
    settings::SettingsWindow& open() {
        // The window is looked up after present(), which has to come first for there to be one to
        // return.
        presenter.present(settings::DashboardSettingsTab::overview);
        return *presenter.window();
    }

    // Searches the whole widget tree of the window by type and returns null when there is no
    // match. It goes through presenter.window(), so open() has to be called first.
    template <typename Widget>
    Widget* find() {
        return presenter.window()->findChild<Widget*>();
    }

    // Declared first, so it exists before the members below ask it for paths and is destroyed
    // after them.
    testing::TemporaryDesktopHome home;
    // Shared with the use cases, so a handler that a test assigns later is the one the account
    // model reaches.
    std::shared_ptr<FakeAccountService> fake = std::make_shared<FakeAccountService>();
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    account::DashboardAccountModel model{
        std::make_shared<account::AccountUseCases>(fake, account::CopyAccountIDUseCase(clipboard))};
    std::unique_ptr<dashboard::DashboardPreferencesModel> preferences =
        settings::MirelSettingsComposition::preferencesModel();
    std::unique_ptr<settings::DashboardLocalStorageModel> storage =
        settings::MirelSettingsComposition::localStorageModel(
            home.library(), home.cacheHome() / "Mirel",
            home.cacheHome() / "Mirel" / "ProjectThumbnails", [] {});
    std::unique_ptr<settings::DashboardProjectLibraryLocationModel> location =
        settings::MirelSettingsComposition::projectLibraryLocationModel(
            std::make_shared<settings::FileProjectLibraryLocationStore>(home.library()),
            home.library(), std::nullopt);
    // Built from the three models above, so it has to stay below them in the declaration order.
    settings::DashboardSettingsModel settingsModel{*preferences, *storage, *location};
    int loginRequests = 0;
    // Lets a held deletion answer.
    std::shared_ptr<std::atomic<bool>> answer = std::make_shared<std::atomic<bool>>(false);
    // The lambdas ask the presenter for its window when they run, not now: the presenter is
    // declared below, and it has no window until open(). The close callback checks for null for
    // the same reason.
    SettingsAccountConnection connection{SettingsAccountConnection::Environment{
        model, account::DashboardSettingsAccountActions::of(model), settingsModel,
        [this] { ++loginRequests; }, [this]() -> QWidget* { return presenter.window(); },
        [this] {
            if (presenter.window() != nullptr) {
                presenter.window()->close();
            }
        }}};
    settings::SettingsWindowPresenter presenter{settingsModel, {}};
};

TEST_F(SettingsAccountConnectionTest, AGuestSeesTheSignInCardAndNoAccountActions) {
    open();
    auto* section = find<account::DashboardSettingsAccountSection>();
    ASSERT_NE(section, nullptr);
    // Finding one section is not enough: a second copy in the window would go unnoticed by find(),
    // which returns the first match.
    EXPECT_EQ(presenter.window()->findChildren<account::DashboardSettingsAccountSection*>().size(),
              1);
    ASSERT_TRUE(section->loginCard()->isVisibleTo(section));
    section->loginCard()->click();
    EXPECT_EQ(loginRequests, 1);
    // The actions widget exists for a guest too and is merely hidden, so find() returns it and its
    // visibility is what counts.
    EXPECT_FALSE(find<SettingsAccountActions>()->isVisibleTo(presenter.window()));
    EXPECT_FALSE(settingsModel.isAuthenticated());
}

TEST_F(SettingsAccountConnectionTest, TheSettingsFollowTheSignedInUserAndShowItsToasts) {
    open();
    // Signing in after the window is open makes the test cover the live update, not just the state
    // a new window starts with.
    signIn();
    EXPECT_TRUE(settingsModel.isAuthenticated());
    EXPECT_EQ(settingsModel.visibleDisplayName(), QStringLiteral("Ada"));
    EXPECT_EQ(connection.model().email(), "ada@example.com");
    auto* section = find<account::DashboardSettingsAccountSection>();
    EXPECT_TRUE(section->profileButton()->isVisibleTo(section));
    EXPECT_TRUE(find<SettingsAccountActions>()->isVisibleTo(presenter.window()));

    // The click runs the copy use case, which writes to the recording clipboard; the account's
    // toast then has to turn up in the settings model, which happens later and is waited for.
    section->copyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return settingsModel.toastMessage().has_value(); }));
    EXPECT_EQ(*settingsModel.toastMessage(), QStringLiteral("User ID copied"));
    EXPECT_EQ(clipboard->copied, "1234567890");

    // Signing out (here through the account actions) empties the account side again.
    find<SettingsAccountActions>()->signOutButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !settingsModel.isAuthenticated(); }));
    EXPECT_FALSE(connection.model().isAuthenticated());
    EXPECT_FALSE(find<SettingsAccountActions>()->isVisibleTo(presenter.window()));
}

TEST_F(SettingsAccountConnectionTest,
       TheDeletionConfirmationLiesOverTheWindowAndADeletionClosesIt) {
    settings::SettingsWindow& window = open();
    signIn();
    // This click brings up the confirmation only; the deletion itself starts from the dialog's own
    // button.
    find<SettingsAccountActions>()->deleteButton()->click();
    account::DashboardDeleteAccountDialog* dialog = connection.deleteDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window);

    // The deletion waits for its answer: the window refuses to close meanwhile.
    fake->onDeleteAccount = [answer = answer](const account::DeleteAccountRequest& request) {
        // Holds the service call so that the test can look at the running state. It polls away
        // from the test's thread, which goes on meanwhile, and the captured copy of the shared
        // pointer keeps the flag alive for as long as the handler exists.
        while (!*answer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return account::DeleteAccountResult{request.requestID, true};
    };
    // The confirmation word is typed before the delete button is clicked, as a user would have to
    // do it.
    QTest::keyClicks(dialog->confirmationField(), QStringLiteral("DELETE"));
    dialog->deleteButton()->click();
    // Waits until the settings model knows of the deletion; a close() sent earlier could get
    // through before the window has a reason to refuse.
    ASSERT_TRUE(waitUntil([&] { return settingsModel.isDeleting(); }));
    window.close();
    EXPECT_TRUE(window.isVisible());

    *answer = true;
    // Nothing in the test closes the window now: once the held call returns, the finished deletion
    // has to do it.
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_FALSE(settingsModel.isAuthenticated());
    // The dialog may outlast the window's hiding for a moment, so its end is waited for rather
    // than checked at once.
    EXPECT_TRUE(waitUntil([&] { return connection.deleteDialog() == nullptr; }));
}

TEST_F(SettingsAccountConnectionTest, ClosingTheWindowDiscardsUnfinishedAccountEdits) {
    settings::SettingsWindow& window = open();
    signIn();
    find<SettingsAccountActions>()->deleteButton()->click();
    ASSERT_NE(connection.deleteDialog(), nullptr);
    // Two unfinished edits are now pending, the open confirmation and a changed name, and one
    // close has to discard both.
    connection.model().setDraftDisplayName("Half typed");
    // Makes sure there is a draft to lose; otherwise the same check after closing would pass
    // without proving anything.
    ASSERT_TRUE(connection.model().profileIsDirty());
    window.close();
    EXPECT_FALSE(connection.model().profileIsDirty());
    EXPECT_EQ(connection.model().visibleDisplayName(), "Ada");
    EXPECT_FALSE(connection.model().showsDeleteConfirmation());

    // Opened again: no confirmation over it.
    open();
    // Gives queued events a chance to run first, so a confirmation that comes back late is caught
    // as well.
    testing::pumpEvents();
    EXPECT_EQ(connection.deleteDialog(), nullptr);
}

// Escape in the profile-name field with a typed name is the field's; with the name still typed,
// settings do not close on Escape from elsewhere either; with no draft they do.
TEST_F(SettingsAccountConnectionTest, EscapeNeverDiscardsATypedProfileName) {
    settings::SettingsWindow& window = open();
    signIn();
    window.activateWindow();
    // Keyboard focus depends on the window being active, and the Escape checks below depend on
    // that focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* section = find<account::DashboardSettingsAccountSection>();
    ASSERT_NE(section, nullptr);
    section->profileButton()->click();
    QLineEdit* field = section->nameField();
    ASSERT_TRUE(waitUntil([&] { return field->isVisible(); }));
    field->setFocus(Qt::TabFocusReason);
    // Selects the present name so that typing replaces it: the draft becomes "Grace", not "Ada"
    // with "Grace" added.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Grace"));
    ASSERT_TRUE(connection.model().profileIsDirty());
    QTest::keyClick(field, Qt::Key_Escape);
    testing::pumpEvents();
    EXPECT_TRUE(window.isVisible());
    // Closing takes a while, and a window on its way out can still be visible, so isVisible()
    // alone would miss a close that has begun.
    EXPECT_FALSE(window.isClosing());
    EXPECT_EQ(connection.model().draftDisplayName(), "Grace");

    // With the focus outside the field, Escape no longer belongs to the field, and the unsaved
    // draft is what has to keep the window open.
    section->profileButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(section->profileButton(), Qt::Key_Escape);
    testing::pumpEvents();
    EXPECT_FALSE(window.isClosing()) << "the typed name would go with the window";
    EXPECT_EQ(connection.model().draftDisplayName(), "Grace");

    // Typed back to the saved name, nothing is left to lose: Escape closes.
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Ada"));
    // Being dirty means differing from the saved name, not having been edited: "Grace" typed back
    // to "Ada" counts as unchanged.
    ASSERT_FALSE(connection.model().profileIsDirty());
    QTest::keyClick(field, Qt::Key_Escape);
    // Closing has begun as soon as the key is handled; the window disappears later, which the next
    // line waits for.
    EXPECT_TRUE(window.isClosing());
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

// A profile save holds the window open (its close button disabled); only the saved name shows,
// and the saved phase ends with its toast.
TEST_F(SettingsAccountConnectionTest, AProfileSaveHoldsTheWindowOpenUntilItEnds) {
    settings::SettingsWindow& window = open();
    signIn();
    fake->onUpdateProfile = [answer = answer](const account::UpdateAccountProfileRequest& request) {
        // Keeps the save running until the test releases it, so that the busy state can be
        // observed.
        while (!*answer) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The result carries the requested name, which is how "Grace" becomes the saved name once
        // the call returns.
        account::AccountUser user = ada();
        user.displayName = request.displayName;
        return account::UpdateAccountProfileResult{user, request.requestID, true};
    };
    account::DashboardSettingsAccountModel& profile = connection.model();
    profile.setDraftDisplayName("Grace");
    // The draft stays apart from the visible name, which keeps showing the saved one until the
    // service has answered.
    EXPECT_EQ(profile.visibleDisplayName(), "Ada");
    profile.saveProfile();
    // The save reaches the settings model through the connection, and the close button follows
    // that model, so the busy state has to arrive before the button is checked.
    ASSERT_TRUE(waitUntil([&] { return settingsModel.isAccountWorkRunning(); }));
    auto* close = window.findChild<QPushButton*>(QStringLiteral("settings.close"));
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    // The disabled button blocks one way out; a direct close() is another and has to be refused as
    // well.
    window.close();
    EXPECT_TRUE(window.isVisible());

    *answer = true;
    using ProfileKind = account::DashboardSettingsProfilePhase::Kind;
    ASSERT_TRUE(waitUntil([&] { return profile.profilePhase().kind == ProfileKind::saved; }));
    EXPECT_EQ(profile.visibleDisplayName(), "Grace");
    // The hold ends with the save, not with the toast: the button is enabled again while the toast
    // is still showing.
    EXPECT_TRUE(close->isEnabled());
    ASSERT_TRUE(settingsModel.toastMessage().has_value());
    // Dismissing the toast in the settings model has to travel back to the account side, where it
    // moves the phase from saved to idle.
    settingsModel.dismissToast();
    EXPECT_EQ(profile.profilePhase().kind, ProfileKind::idle);
    close->click();
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }));
}

TEST(SettingsSystemNotificationRow, StatusFollowsThePermission) {
    using notifications::SystemNotificationAuthorization;
    using Status = notifications::SystemNotificationAuthorizationStatus;
    struct Case {
        // Empty while the permission is not known; the row then has no status text, whether or not
        // a failure is reported.
        std::optional<SystemNotificationAuthorization> authorization;
        bool failure;
        std::optional<std::string> key;
    };
    // A failure outranks a known permission: authorized with both flags set gives "on", but
    // "unavailable" once the failure is true. Without a failure the status decides first, and for
    // authorized the two flags do: false and true give "bannersOff", true and false give "silent".
    const std::vector<Case> cases{
        {std::nullopt, false, std::nullopt},
        {std::nullopt, true, std::nullopt},
        {SystemNotificationAuthorization{Status::notDetermined, false, false}, false,
         "settings.notifications.allow"},
        {SystemNotificationAuthorization{Status::notDetermined, false, false}, true,
         "settings.notifications.unavailable"},
        {SystemNotificationAuthorization{Status::denied, false, false}, false,
         "settings.notifications.denied"},
        {SystemNotificationAuthorization{Status::authorized, false, true}, false,
         "settings.notifications.bannersOff"},
        {SystemNotificationAuthorization{Status::authorized, true, true}, false,
         "settings.notifications.on"},
        {SystemNotificationAuthorization{Status::authorized, true, false}, false,
         "settings.notifications.silent"},
        {SystemNotificationAuthorization{Status::authorized, true, true}, true,
         "settings.notifications.unavailable"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(systemNotificationStatusKey(test.authorization, test.failure), test.key);
    }
}

}  // namespace
}  // namespace mirel::app
