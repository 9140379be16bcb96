// The dashboard over the account model: the sign-in gate of project actions with and without an
// account service, the sign-in sheet over the dashboard, the sidebar following the sign-in, and
// the downloadable resources the adapter answers for.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <set>

#include "AccountViews/FakeAccountService.h"
#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/UnconfiguredAccountService.h"
#include "Mirel/Account/Views/DashboardLoginSheet.h"
#include "Mirel/App/Windows/AccountServiceUnavailableSheet.h"
#include "Mirel/App/Windows/DashboardAccountModelAdapter.h"
#include "Mirel/App/Windows/DashboardAccountSheetPresenter.h"
#include "Mirel/App/Windows/DashboardSheetOverlay.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"
#include "TestSupport/AccessibleNames.h"
#include "TestSupport/FocusedAccessibles.h"

namespace mirel::app {
namespace {

using account::testing::FakeAccountService;
using testing::ada;
using testing::pumpEvents;
using testing::waitUntil;

// Each test prepares the library and the fake's handlers, then calls build(). The members are
// destroyed in reverse order, so the view goes before the adapter, the adapter before the model,
// and the graph they all rest on goes last. A new member that refers to another belongs below it.
class DashboardAccountConnectionTest : public ::testing::Test {
protected:
    // The dashboard window's content over the adapter, with the sheet presenter, shown.
    void build(bool serviceConfigured) {
        // Without a configured service the model talks to UnconfiguredAccountService, and handlers
        // set on the fake have no effect.
        std::shared_ptr<account::AccountServicing> service = fake;
        if (!serviceConfigured) {
            service = std::make_shared<account::UnconfiguredAccountService>();
        }
        model = std::make_unique<account::DashboardAccountModel>(
            std::make_shared<account::AccountUseCases>(service,
                                                       account::CopyAccountIDUseCase(nullptr)));
        // The sheet opens on the e-mail form (WeChat needs its web page).
        model->setPreferredSignInMethod(account::DashboardSignInMethod::email);
        // The adapter is told separately whether a service is configured. The flag has to agree
        // with the service chosen above, because the sign-in gate of project actions differs
        // between the two cases.
        adapter = std::make_unique<DashboardAccountModelAdapter>(
            *model, DashboardAccountModelAdapter::Configuration{serviceConfigured, nullptr});
        // No workspace window is made here: the callback notes the project's identifier in opened,
        // and the tests read from that list what got past the gate and in which order.
        view = std::make_unique<MirelRootView>(MirelRootView::Environment{
            graph.model, graph.dashboardModel, *adapter,
            [this](const WorkspaceWindowID& id) { opened.push_back(id.projectID); }, nullptr,
            nullptr});
        presenter = new DashboardAccountSheetPresenter(*adapter, *view);
        view->resize(1280, 860);
        view->show();
        view->start();
    }

    // Null while no sheet is shown. qobject_cast passes null through, so a test can cast the
    // result directly and one null check covers both a missing sheet and a card of another type.
    QWidget* sheetCard() const {
        return presenter->sheet() != nullptr ? presenter->sheet()->card() : nullptr;
    }

    // Signs in through the login sheet shown over the dashboard: address, agreement, code.
    void signInThroughTheSheet() {
        // Both replies carry the identifier of the request they answer. The handlers are set
        // before the first click, since that click already sends the code.
        fake->onSendEmailCode = [](const account::SendAccountEmailCodeRequest& request) {
            return account::SendAccountEmailCodeResult{
                "ada@example.com", request.requestID, {}, {}};
        };
        fake->onLogin = [](const account::LoginAccountWithEmailCodeRequest& request) {
            return account::LoginAccountResult{ada(), request.requestID, {}};
        };
        // A failed ASSERT in this helper returns from the helper alone, and the calling test runs
        // on. Callers therefore check the state they need afterwards, such as an opened project or
        // a changed sidebar.
        auto* sheet = qobject_cast<account::DashboardLoginSheet*>(sheetCard());
        ASSERT_NE(sheet, nullptr);
        sheet->agreementBox()->setChecked(true);
        sheet->emailField()->setText(QStringLiteral("ada@example.com"));
        sheet->primaryButton()->click();
        // The same primary button first asks for the code and then submits it. The wait keeps the
        // two clicks apart: until the challenge has arrived, a second click would not be a login
        // with the code.
        ASSERT_TRUE(waitUntil([&] { return model->verificationChallenge().has_value(); }));
        sheet->codeField()->setText(QStringLiteral("123456"));
        sheet->primaryButton()->click();
        ASSERT_TRUE(waitUntil([&] { return model->isAuthenticated(); }));
    }

    dashboard::DashboardSidebar& sidebar() const { return view->dashboardView().sidebar(); }

    // For "Imported" this writes project_Imported.mirel into the outside folder, which is not the
    // graph's library, so opening it has to go through an import.
    std::filesystem::path outsidePackage(const std::string& name) {
        return testing::writeProjectPackage(outside.path(), "project_" + name, name);
    }

    testing::AppTestGraph graph;
    mirel::testing::TemporaryDirectory outside;
    std::shared_ptr<FakeAccountService> fake = std::make_shared<FakeAccountService>();
    std::unique_ptr<account::DashboardAccountModel> model;
    std::unique_ptr<DashboardAccountModelAdapter> adapter;
    std::unique_ptr<MirelRootView> view;
    DashboardAccountSheetPresenter* presenter = nullptr;
    std::vector<std::string> opened;
};

// The request is held back, not dropped: the gate shows the login sheet and notes projectAction as
// what follows the login. Once the sign-in succeeds, the same request goes on and opens the
// project without being made again.
TEST_F(DashboardAccountConnectionTest, SignedOutAProjectWaitsForTheSignInSheetThenOpens) {
    graph.library.addPackage("project_alpha");
    build(true);
    EXPECT_TRUE(adapter->requiresSignInForProjectActions());
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    pumpEvents();
    // The adapter and the model have separate enumerations of the same name, one in app and one in
    // account; each side is compared with its own.
    EXPECT_EQ(adapter->presentedSheet(), DashboardAccountPresentation::login);
    EXPECT_EQ(model->presentationAfterLogin(),
              account::DashboardAccountPresentation::projectAction);
    EXPECT_NE(qobject_cast<account::DashboardLoginSheet*>(sheetCard()), nullptr);
    EXPECT_TRUE(opened.empty());

    signInThroughTheSheet();
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // Comparing the whole list also shows that the project was opened once, not once for the
    // request and again after the login.
    EXPECT_EQ(opened, std::vector<std::string>{"project_alpha"});
    EXPECT_FALSE(adapter->presentedSheet().has_value());
    EXPECT_TRUE(waitUntil([&] { return presenter->sheet() == nullptr; }));
}

// Started while the service cannot be reached, the stored session stays: the sidebar says the
// user is offline and their local projects open without a sign-in.
TEST_F(DashboardAccountConnectionTest, OfflineAtStartTheStoredSessionKeepsLocalProjectsOpen) {
    graph.library.addPackage("project_alpha");
    // The trailing true marks the session as kept while offline; the refresh in
    // NameFallsBackToTheAccountNumber leaves it out. The user is still authenticated, which is why
    // the gate lets the project through.
    fake->onRefresh = [] {
        return account::RefreshAccountSessionResult{
            account::AccountSessionState::authenticated(ada()), {}, true};
    };
    build(true);
    model->loadIfNeeded();
    // The refresh is answered later, through the event loop. The project is requested after the
    // sidebar shows the account, because until then the model is signed out and the gate would ask
    // for a sign-in.
    ASSERT_TRUE(waitUntil([&] { return sidebar().settingsButton()->isVisibleTo(view.get()); }));
    // The visible text carries the offline mark, while a screen reader gets the plain name and
    // hears the state as the description.
    EXPECT_EQ(sidebar().settingsButton()->text(),
              widgets::localized("dashboard.sidebar.offlineName", {{"name", "Ada"}}));
    EXPECT_EQ(sidebar().settingsButton()->accessibleName(), QStringLiteral("Ada"));
    EXPECT_EQ(sidebar().settingsButton()->accessibleDescription(),
              widgets::localized("dashboard.sidebar.offline"));
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(presenter->sheet(), nullptr);
}

// Escape, or the window's Close key from the sheet's focused field, closes the sheet (and not the
// dashboard window under it).
TEST_F(DashboardAccountConnectionTest, EscapeOrTheCloseKeyClosesTheSignInSheetOnly) {
    graph.library.addPackage("project_alpha");
    build(true);
    widgets::installCloseWindowShortcut(*view, view.get());
    view->activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // focus checks below depend on this wait.
    ASSERT_TRUE(waitUntil([&] { return view->isActiveWindow(); }));
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        // The request is made anew for each key, since closing the sheet clears the pending one,
        // as checked at the end of the round.
        graph.dashboardModel.setPendingWorkspaceRequest(
            scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
        pumpEvents();
        ASSERT_NE(presenter->sheet(), nullptr);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        // The key has to start inside the sheet. Sent to a widget of the dashboard, the Close key
        // would act on the window beneath and the test would say nothing about the sheet.
        ASSERT_TRUE(presenter->sheet()->isAncestorOf(focused));
        QTest::keyClick(focused, key.key(), key.keyboardModifiers());
        pumpEvents();
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(adapter->presentedSheet().has_value());
        EXPECT_EQ(presenter->sheet(), nullptr);
        // Dismissing the sheet gives up the waiting project as well. The further turns give an
        // opening that was wrongly left queued the time to show up in opened.
        EXPECT_FALSE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
        pumpEvents();
        EXPECT_TRUE(opened.empty());
    }
}

// The user is signed out here too, yet requiresSignInForProjectActions() is false: the gate
// depends on whether a service exists, not on the sign-in alone. The three ways into a project are
// tried in turn, and none may show a sheet.
TEST_F(DashboardAccountConnectionTest, WithoutAServiceLocalProjectActionsNeverWaitForASignIn) {
    graph.library.addPackage("project_alpha");
    build(false);
    EXPECT_FALSE(adapter->isAuthenticated());
    EXPECT_FALSE(adapter->requiresSignInForProjectActions());

    // Opening a project from the library.
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(presenter->sheet(), nullptr);

    // Importing a package the system asked to open.
    graph.dashboardModel.enqueueProjectPackageOpenRequests({outsidePackage("Imported")});
    // The count is cumulative: the library project is still the first entry, so the import makes
    // it two. The limit is twice the default 30 seconds.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, std::chrono::seconds(60)));

    // Creating from a template: its naming sheet opens at once (the test graph has no creation
    // use cases; the sheet is where the gate stood).
    ASSERT_TRUE(waitUntil([&] { return !graph.dashboardModel.templates().empty(); }));
    // Templates load in the background, and front() on an empty list is undefined, so the wait
    // above has to succeed first.
    view->dashboardView().selectTemplate(graph.dashboardModel.templates().front());
    EXPECT_NE(view->dashboardView().creationOverlay(), nullptr);
    EXPECT_FALSE(adapter->presentedSheet().has_value());
    EXPECT_EQ(presenter->sheet(), nullptr);
}

TEST_F(DashboardAccountConnectionTest, WithoutAServiceTheSignInButtonSaysNoServiceIsConfigured) {
    build(false);
    EXPECT_TRUE(sidebar().signInButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(sidebar().settingsButton()->isVisibleTo(view.get()));
    sidebar().signInButton()->click();
    pumpEvents();
    // The same button and presenter lead to the login sheet when a service is configured; the cast
    // tells the two cards apart, as a login sheet would give null here.
    auto* notice = qobject_cast<AccountServiceUnavailableSheet*>(sheetCard());
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->message()->text().isEmpty());
    notice->closeButton()->click();
    pumpEvents();
    EXPECT_EQ(presenter->sheet(), nullptr);
    EXPECT_FALSE(adapter->presentedSheet().has_value());
}

// Over the dashboard the sign-in sheet, and the notice shown in its place without a service, are
// named with their cards in the language shown, the scrim holding them as much as the card.
TEST_F(DashboardAccountConnectionTest, TheSignInSheetIsNamedInBothLanguages) {
    // The first round shows the login sheet, the second the notice, both opened by the same
    // sidebar button.
    for (const bool configured : {true, false}) {
        SCOPED_TRACE(configured ? "sign-in" : "no service");
        build(configured);
        sidebar().signInButton()->click();
        pumpEvents();
        ASSERT_NE(presenter->sheet(), nullptr);
        // Each fault is reported as a failure of its own without ending the test, so one run lists
        // them all for both cards.
        for (const std::string& fault :
             mirel::testing::accessibleNameFaults(*presenter->sheet(), 4))
            ADD_FAILURE() << fault;
        // Emitting the sheet's own signal dismisses either card in the same way, without relying
        // on the buttons of one of them.
        Q_EMIT presenter->sheet()->dismissRequested();
        pumpEvents();
        ASSERT_EQ(presenter->sheet(), nullptr);
        // The view refers to the adapter and the adapter to the model, so they are taken down in
        // that order. Without this, the next build() would replace the model first and leave the
        // old adapter and view referring to a destroyed object.
        view.reset();
        adapter.reset();
        model.reset();
    }
}

// The notice hands its focus to its Close button: a reader meets one focus, the button, not the
// notice beside it.
TEST(AccountServiceUnavailableSheetFocus, OneElementIsFocusedTheCloseButton) {
    widgets::installWidgetsAccessibility();
    QWidget window;
    // The window owns the notice as its child and deletes it when the test returns.
    auto* notice = new AccountServiceUnavailableSheet(&window);
    window.resize(480, 320);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    notice->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), notice->closeButton());
    EXPECT_EQ(mirel::testing::focusedAccessibleObjects(window),
              std::vector<QObject*>{notice->closeButton()});
}

// Here the sign-in starts from the sidebar with no project waiting, so nothing is opened; what
// changes is which buttons the sidebar shows, first on login and then back on logout.
TEST_F(DashboardAccountConnectionTest, SigningInAndOutFlipsTheSidebar) {
    build(true);
    EXPECT_TRUE(sidebar().signInButton()->isVisibleTo(view.get()));
    sidebar().signInButton()->click();
    pumpEvents();
    signInThroughTheSheet();
    ASSERT_TRUE(waitUntil([&] { return sidebar().settingsButton()->isVisibleTo(view.get()); }));
    EXPECT_FALSE(sidebar().signInButton()->isVisibleTo(view.get()));
    EXPECT_EQ(sidebar().settingsButton()->text(), QStringLiteral("Ada"));
    // Signed in, the sidebar offers the support chat with its unread replies.
    EXPECT_TRUE(sidebar().feedbackButton()->isVisibleTo(view.get()));
    QSignalSpy feedback(&sidebar(), &dashboard::DashboardSidebar::feedbackRequested);
    sidebar().feedbackButton()->click();
    EXPECT_EQ(feedback.count(), 1);
    // The count is set on the sidebar directly, without a support service. With 3 unread replies
    // the number becomes part of the accessible name, so a screen reader announces it too.
    sidebar().setSupportUnreadCount(3);
    EXPECT_EQ(sidebar().feedbackButton()->accessibleName(),
              widgets::localized("dashboard.sidebar.contactUnread", {{"count", "3"}}));
    // The sign-in that no project action waited for ends with the account presentation, which
    // the dashboard answers by closing the sheet.
    EXPECT_TRUE(waitUntil([&] { return presenter->sheet() == nullptr; }));

    adapter->logout();
    // The logout finishes through the event loop, so the sign-in button is awaited; once it is
    // back, the other two can be checked at once.
    ASSERT_TRUE(waitUntil([&] { return sidebar().signInButton()->isVisibleTo(view.get()); }));
    EXPECT_FALSE(sidebar().settingsButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(sidebar().feedbackButton()->isVisibleTo(view.get()));
}

// ---- The adapter alone ----

class AccountModelAdapter : public ::testing::Test {
protected:
    // The fake stands before the model because the model's initializer uses it, and members are
    // initialized in order of declaration. No window or presenter exists in these tests, so a
    // presentation changes state without showing anything.
    std::shared_ptr<FakeAccountService> fake = std::make_shared<FakeAccountService>();
    account::DashboardAccountModel model{
        std::make_shared<account::AccountUseCases>(fake, account::CopyAccountIDUseCase(nullptr))};
};

// The counters listen to the gate's signals on the adapter, not to the model's, so they show what
// the dashboard would hear.
TEST_F(AccountModelAdapter, MapsThePresentationsAndSignalsOnlyRealChanges) {
    DashboardAccountModelAdapter adapter(model, {true, nullptr});
    int sheets = 0;
    int profiles = 0;
    int authentications = 0;
    QObject::connect(&adapter, &DashboardAccountGate::presentedSheetChanged, [&] { ++sheets; });
    QObject::connect(&adapter, &DashboardAccountGate::profileChanged, [&] { ++profiles; });
    QObject::connect(&adapter, &DashboardAccountGate::authenticationChanged,
                     [&] { ++authentications; });

    adapter.setPresentationAfterLogin(DashboardAccountPresentation::projectAction);
    EXPECT_EQ(model.presentationAfterLogin(), account::DashboardAccountPresentation::projectAction);
    for (const auto presentation :
         {DashboardAccountPresentation::login, DashboardAccountPresentation::account,
          DashboardAccountPresentation::projectAction}) {
        // Each of the three values differs from the one before it, starting from no sheet, so each
        // gives one signal: 3 in all.
        adapter.setPresentedSheet(presentation);
        EXPECT_EQ(adapter.presentedSheet(), presentation);
    }
    EXPECT_EQ(sheets, 3);
    // projectAction is already presented, so setting it again adds no signal. A failure does
    // change the model, but neither the sheet, the profile nor the sign-in, and the counts stay at
    // 3, 0 and 0.
    adapter.setPresentedSheet(DashboardAccountPresentation::projectAction);
    model.setFailure(account::UnconfiguredAccountService::notConfigured());
    EXPECT_EQ(sheets, 3);
    EXPECT_EQ(profiles, 0);
    EXPECT_EQ(authentications, 0);
}

TEST_F(AccountModelAdapter, ClosingTheSheetWhileSignedOutAbandonsTheCode) {
    DashboardAccountModelAdapter adapter(model, {true, nullptr});
    fake->onSendEmailCode = [](const account::SendAccountEmailCodeRequest& request) {
        return account::SendAccountEmailCodeResult{"ada@example.com", request.requestID, {}, {}};
    };
    adapter.setPresentedSheet(DashboardAccountPresentation::login);
    model.sendEmailCode("ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return model.verificationChallenge().has_value(); }));
    // Clearing the presentation does more than hide a sheet: while signed out it also drops the
    // challenge, so the next sign-in starts again from the address and not from an old code.
    adapter.setPresentedSheet(std::nullopt);
    EXPECT_FALSE(adapter.presentedSheet().has_value());
    EXPECT_FALSE(model.verificationChallenge().has_value());
}

TEST_F(AccountModelAdapter, NameFallsBackToTheAccountNumber) {
    DashboardAccountModelAdapter adapter(model, {true, nullptr});
    EXPECT_EQ(adapter.displayName(), "");
    account::AccountUser user = ada();
    // A name of blanks counts as no name, so the account number takes its place, trimmed: " 10086
    // " becomes "10086". Before any account is loaded the display name is empty.
    user.displayName = "   ";
    user.accountNumber = " 10086 ";
    fake->onRefresh = [user] {
        return account::RefreshAccountSessionResult{
            account::AccountSessionState::authenticated(user), {}};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return adapter.isAuthenticated(); }));
    EXPECT_EQ(adapter.displayName(), "10086");
    // The avatar's initial follows the account's resolved name instead.
    EXPECT_EQ(adapter.avatarName(), user.resolvedDisplayName());
}

// A package installer that knows which codes are on disk.
class FakePackageInstaller final : public downloads::ResourcePackageInstalling {
public:
    // The version and the third argument are ignored; a code is installed as soon as a test puts
    // it into the set.
    bool isInstalled(const std::string& code, const std::string&,
                     const std::optional<std::string>&) const override {
        return installed.contains(code);
    }
    // Reports success without adding to installed, so a test that needs a package on disk inserts
    // its code itself.
    void install(const downloads::ResourceDownloadGrant&,
                 const downloads::ResourceInstallationProgressHandler&,
                 std::stop_token) const override {}
    std::set<std::string> installed;
};

TEST_F(AccountModelAdapter, OnlyResourcesTheServedCatalogListsNeedADownload) {
    auto store = std::make_shared<downloads::InstallationResourceAccessStore>();
    auto installer = std::make_shared<FakePackageInstaller>();
    auto controller = std::make_shared<downloads::InstallationResourceAccessController>(
        nullptr, store, installer);
    downloads::ResourceAccessCatalogSnapshot catalog;
    catalog.catalogRevision = 3;
    downloads::ResourceAccessCatalogItem item;
    item.resourceCode = "mirel.phone.served";
    item.releaseVersion = "1.0.0";
    item.downloadByteCount = 4096;
    catalog.items.push_back(item);
    // The catalog is stored under a session generation. Passing the store's current one makes it
    // belong to the present session, and the check ends the test early if the store refuses it.
    ASSERT_TRUE(store->replaceCatalog(catalog, store->snapshot().sessionGeneration));
    DashboardAccountModelAdapter adapter(model, {true, controller});
    using Kind = scene::ResourceAccessKind;

    // A shipped resource is there already and needs nothing.
    EXPECT_TRUE(adapter.isResourceInstalled("mirel.phone.compact", Kind::device));
    EXPECT_FALSE(adapter.downloadByteCount("mirel.phone.compact", Kind::device));
    bool shippedDone = false;
    // The result is read right after the call with no event loop run between, so for a shipped
    // resource the callback has to come before installResource returns. It stays false if the
    // callback is missed or brings a failure.
    adapter.installResource("mirel.phone.compact", Kind::device,
                            scene::ResourceAccessOperation::createProject,
                            [&](std::exception_ptr failure) { shippedDone = !failure; });
    EXPECT_TRUE(shippedDone);

    // A served one: its size, not installed until its package is on disk.
    EXPECT_FALSE(adapter.isResourceInstalled(item.resourceCode, Kind::device));
    EXPECT_EQ(adapter.downloadByteCount(item.resourceCode, Kind::device), 4096);
    // Neither the adapter nor the catalog is touched, yet the next answer changes: the adapter
    // must ask the installer anew, not keep its earlier answer.
    installer->installed.insert(item.resourceCode);
    EXPECT_TRUE(adapter.isResourceInstalled(item.resourceCode, Kind::device));

    // Its installation goes through the account model, whose failure comes back unchanged
    // (this model has no installer).
    std::optional<std::exception_ptr> result;
    // The outer optional tells a callback that has not come yet from one that came with a null
    // pointer, which would mean success.
    adapter.installResource(item.resourceCode, Kind::device,
                            scene::ResourceAccessOperation::createProject,
                            [&](std::exception_ptr failure) { result = failure; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Rethrowing a null exception_ptr is undefined, so a success reported by mistake has to end
    // the test here.
    ASSERT_TRUE(*result);
    EXPECT_THROW(std::rethrow_exception(*result), scene::ProjectOperationFailure);
    // A failed installation must not leave the resource marked as still installing.
    EXPECT_FALSE(adapter.isInstallingResource(item.resourceCode));
}

}  // namespace
}  // namespace mirel::app
