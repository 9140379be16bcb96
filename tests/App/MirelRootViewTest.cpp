/*
 * Runs the root view on a test graph and checks how it turns requests on the dashboard model into
 * open workspaces, sign-in sheets and alerts. A test usually prepares the library and the account,
 * creates the view through the fixture, sets a request on a model and then lets events run until
 * the outcome shows. Workspaces that would come up are recorded by project id, so the order and
 * number of openings can be compared. Requests wait while the account is signed out, and packages
 * also wait behind a running or failed project action; several tests walk through those waits and
 * how they end. The last tests cover the alerts: what they say, when they return and what
 * dismissing them clears.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include "Mirel/Dashboard/Views/DashboardCard.h"

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Windows/MirelRootView.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Views/DashboardPageView.h"
#include "Mirel/Dashboard/Views/DashboardSidebar.h"
#include "Mirel/Dashboard/Views/DashboardView.h"
#include "Mirel/Notifications/Views/DashboardOverlayComponents.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// The view holds references into the graph, and its callback writes to the list of opened
// projects. It is declared last so that it is destroyed before both.
class MirelRootViewTest : public ::testing::Test {
protected:
    // Creates and starts the view on the first call and returns the same one afterwards. A test
    // can therefore fill the library, sign out or set a request beforehand, and the first call
    // marks the moment the view appears.
    MirelRootView& view() {
        if (!view_) {
            // The callback runs for each workspace to be shown, including one that is already open
            // and merely comes forward, so the list can hold the same id twice.
            view_ = std::make_unique<MirelRootView>(MirelRootView::Environment{
                graph.model, graph.dashboardModel, graph.accountGate,
                [this](const WorkspaceWindowID& id) { opened.push_back(id.projectID); }, nullptr,
                nullptr});
            view_->start();
        }
        return *view_;
    }

    // A package outside the library, as the user opens one.
    std::filesystem::path outsidePackage(const std::string& name) {
        // The id is built from the name, so "First" becomes project_First, and packages with
        // different names do not clash.
        return testing::writeProjectPackage(outside_.path(), "project_" + name, name);
    }

    // Counts the packages directly in the library folder by extension. Renamed packages count too,
    // while entries such as .locks do not, so a changed number means a package was added or
    // removed.
    std::size_t projectsInLibrary() const {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(graph.library.root())) {
            count += entry.path().extension() == ".mirel" ? 1 : 0;
        }
        return count;
    }

    testing::AppTestGraph graph;
    std::vector<std::string> opened;
    mirel::testing::TemporaryDirectory outside_;
    std::unique_ptr<MirelRootView> view_;
};

TEST_F(MirelRootViewTest, ARequestPendingWhenTheViewAppearsOpensAtOnce) {
    graph.library.addPackage("project_alpha");
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    view();  // acts at once, without waiting for a change
    // No events have been run since the view was created, so the request was taken while the view
    // was starting.
    EXPECT_FALSE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"project_alpha"});
    EXPECT_NE(graph.model.workspaceSession({"project_alpha"}), nullptr);
}

// While a project opens, the capsule (not a text line) shows at the bottom centre, 24 above the
// bottom edge, and leaves once the project is open.
TEST_F(MirelRootViewTest, TheOpeningCapsuleShowsWhileAProjectOpens) {
    graph.library.addPackage("project_alpha");
    // The geometry checks below are worked out from this size.
    view().resize(1000, 700);
    view().show();
    auto& capsule = view().openingStatus();
    EXPECT_FALSE(capsule.isVisible());
    bool shownWhileOpening = false;
    bool busyWhileOpening = false;
    QRect geometryWhileOpening;
    // Samples the view at the moment opening is announced. By the time the wait below ends the
    // capsule is already leaving and the pages are enabled again.
    QObject::connect(&graph.model, &AppSessionModel::openingChanged, &view(), [&] {
        if (graph.model.isOpeningWorkspace()) {
            shownWhileOpening = capsule.isVisible() && capsule.isShownOrEntering();
            geometryWhileOpening = capsule.geometry();
            // The sidebar and the pages show but take no input while the workspace opens.
            busyWhileOpening = !view().dashboardView().sidebar().isEnabled() &&
                               !view().dashboardView().page().isEnabled();
        }
    });
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    // Waits for both, because the shown callback and the end of opening need not come in the same
    // step.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty() && !graph.model.isOpeningWorkspace(); }));
    EXPECT_TRUE(shownWhileOpening);
    EXPECT_TRUE(busyWhileOpening);
    EXPECT_TRUE(view().dashboardView().sidebar().isEnabled());
    const int margin = notifications::DashboardOpeningProjectStatus::kShadowMargin;
    // QRect's bottom() is the last row inside the rectangle, hence the added 1. The widget
    // includes a margin for its shadow, so that is taken off to reach the capsule's own edge, at
    // 700 - 24 = 676.
    EXPECT_EQ(geometryWhileOpening.bottom() + 1 - margin, 700 - 24);
    EXPECT_EQ(geometryWhileOpening.x(), (1000 - geometryWhileOpening.width()) / 2);
    // The shadow margin lies above and below, so it is taken off twice to leave the capsule's 40.
    EXPECT_EQ(geometryWhileOpening.height() - 2 * margin, 40);
    // The capsule counts as leaving at once but stays visible a little longer, which is why its
    // visibility is awaited next.
    EXPECT_FALSE(capsule.isShownOrEntering());
    ASSERT_TRUE(waitUntil([&] { return !capsule.isVisible(); }));
    auto* status = view().findChild<QLabel*>(QStringLiteral("app.dashboard.status"));
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisible());
}

// The support page over the destinations closes when a project action runs, a destination is
// chosen or the account signs out, so nothing changes unseen beneath it.
TEST_F(MirelRootViewTest, ProjectActionsDestinationsAndSignOutCloseTheFullPage) {
    dashboard::DashboardView& dashboardView = view().dashboardView();
    int dismissals = 0;
    QObject::connect(&dashboardView, &dashboard::DashboardView::pageRouteDismissed,
                     [&] { ++dismissals; });
    dashboardView.handleDashboardRequest(QStringLiteral("mirel.dashboard.request-new-project"), {});
    // Asks for at least one dismissal, since this request also moves the selection to devices. The
    // two later steps change one thing each and must dismiss exactly once.
    EXPECT_GE(dismissals, 1);
    EXPECT_EQ(dashboardView.selection(), dashboard::DashboardDestination::devices);
    dismissals = 0;
    dashboardView.selectDestination(dashboard::DashboardDestination::projects);
    EXPECT_EQ(dismissals, 1);
    dismissals = 0;
    // Setting the flag announces nothing by itself; the signal sent by hand is what tells the
    // views that the account has signed out.
    graph.accountGate.authenticated = false;
    Q_EMIT graph.accountGate.authenticationChanged();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(MirelRootViewTest, ChoosingARecentProjectOpensIt) {
    graph.library.addPackage(
        repository::testing::RepositoryTestLibrary::document("project_alpha", 0, "Launch Film"));
    view();
    // The project list loads in the background, so the card has to be awaited before it can be
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return testing::projectCards(view()).size() == 1; }));
    dashboard::DashboardCard* card = testing::projectCards(view()).front();
    EXPECT_EQ(card->title(), "Launch Film");
    card->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"project_alpha"});
}

TEST_F(MirelRootViewTest, SignInComesFirstAndTheRequestOpensWhenTheSheetCloses) {
    graph.library.addPackage("project_alpha");
    graph.accountGate.authenticated = false;
    view();
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    testing::pumpEvents();
    // The view puts up the login sheet and notes that a project action follows it, while the
    // request stays on the model.
    EXPECT_EQ(graph.accountGate.sheet, DashboardAccountPresentation::login);
    EXPECT_EQ(graph.accountGate.afterLogin, DashboardAccountPresentation::projectAction);
    EXPECT_TRUE(view().pendingWorkspaceNeedsAuthentication());
    EXPECT_TRUE(graph.dashboardModel.pendingWorkspaceRequest().has_value());

    // Signing in inside the sheet does not open yet; closing the sheet does.
    graph.accountGate.authenticated = true;
    // The same project is requested with 0 instead of nullopt, so the request differs from the one
    // waiting and the view has a new change to react to. It must still hold back while the sheet
    // is up.
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", 0});
    testing::pumpEvents();
    EXPECT_TRUE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    // Closing the sheet while signed in releases the request. Closing it signed out discards the
    // request instead, as the next test shows.
    graph.accountGate.setPresentedSheet(std::nullopt);
    testing::pumpEvents();
    EXPECT_FALSE(view().pendingWorkspaceNeedsAuthentication());
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
}

TEST_F(MirelRootViewTest, ClosingTheSignInSheetWithoutSigningInDropsEveryWaitingRequest) {
    graph.accountGate.authenticated = false;
    view();
    // The package is queued before the workspace request, so that each is seen to wait for sign-in
    // by its own flag.
    graph.dashboardModel.enqueueProjectPackageOpenRequests({outsidePackage("Queued")});
    testing::pumpEvents();
    EXPECT_TRUE(view().pendingProjectPackageNeedsAuthentication());
    // This is kept on the session model, apart from the open request, so it has to be dropped
    // separately when sign-in is given up.
    graph.model.requestWorkspaceNotificationPresentation(
        workspace::MirelWorkspaceNotificationTarget::conversation(std::nullopt), "project_alpha");
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    testing::pumpEvents();
    EXPECT_TRUE(view().pendingWorkspaceNeedsAuthentication());
    // The account is still signed out here, and that is what turns closing the sheet into giving
    // up.
    graph.accountGate.setPresentedSheet(std::nullopt);
    testing::pumpEvents();
    EXPECT_FALSE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    EXPECT_TRUE(graph.dashboardModel.pendingProjectPackageURLs().empty());
    EXPECT_FALSE(graph.model.workspaceNotificationPresentation({"project_alpha"}).has_value());
    EXPECT_FALSE(view().pendingWorkspaceNeedsAuthentication());
    EXPECT_FALSE(view().pendingProjectPackageNeedsAuthentication());
    // Gives an opening that was wrongly left scheduled the chance to run before the list is
    // checked.
    testing::pumpEvents();
    EXPECT_TRUE(opened.empty());
}

TEST_F(MirelRootViewTest, QueuedPackagesAreImportedAndOpenedOneAfterTheOther) {
    view();
    graph.dashboardModel.enqueueProjectPackageOpenRequests(
        {outsidePackage("First"), outsidePackage("Second")});
    testing::pumpEvents();
    // The first import runs; the second waits until that import and its open have ended.
    EXPECT_EQ(graph.dashboardModel.pendingProjectPackageURLs().size(), 1u);
    // Allows a minute, because two imports and two openings run one after the other.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }, std::chrono::seconds(60)));
    EXPECT_TRUE(graph.dashboardModel.pendingProjectPackageURLs().empty());
    EXPECT_EQ(projectsInLibrary(), 2u);
    // The two copies must be separate projects, not one project opened twice.
    EXPECT_NE(opened[0], opened[1]);
}

TEST_F(MirelRootViewTest, APackageWaitsWhileAFailedProjectActionIsShown) {
    view();
    // No package is written at this path, so the import fails and leaves the dashboard in the
    // failed state.
    graph.dashboardModel.enqueueProjectPackageOpenRequests({outside_.path() / "Missing.mirel"});
    ASSERT_TRUE(waitUntil([&] { return view().projectActionFailureAlert() != nullptr; }));
    graph.dashboardModel.enqueueProjectPackageOpenRequests({outsidePackage("Waiting")});
    testing::pumpEvents();
    // The package stays in the queue and nothing is copied while the alert is up. Starting its
    // import now would replace the failure before the user has answered it.
    EXPECT_EQ(graph.dashboardModel.pendingProjectPackageURLs().size(), 1u);
    EXPECT_EQ(projectsInLibrary(), 0u);

    view().projectActionFailureAlert()->reject();  // dismissing returns the dashboard to idle
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }, std::chrono::seconds(60)));
    EXPECT_EQ(projectsInLibrary(), 1u);
}

// In a library Mirel cannot write (".locks" not a folder) a project's own package chosen by its
// path, as the dashboard's chooser does, opens its workspace for viewing without a copy; the same
// package renamed opens nothing and its alert says it was renamed.
TEST_F(MirelRootViewTest, ALibraryPackageChosenByPathOpensForViewingAndARenamedOneSaysSo) {
    const std::filesystem::path package = graph.library.addPackage("project_alpha");
    const std::filesystem::path renamed = graph.library.root() / "My Launch.mirel";
    std::filesystem::copy(package, renamed, std::filesystem::copy_options::recursive);
    // Gives the copy an id of its own, project_beta, so it is not a second project_alpha. Its
    // folder name, My Launch, no longer matches the id inside, which is what makes it a renamed
    // package.
    repository::testing::RepositoryTestLibrary::writeText(
        renamed / "project.json",
        scene::SceneDocumentCodec().encode(
            repository::testing::RepositoryTestLibrary::document("project_beta", 0, "Renamed")));
    repository::testing::RepositoryTestLibrary::writeText(graph.library.root() / ".locks", "x");
    view();
    graph.dashboardModel.importProject(package, false);
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, std::chrono::seconds(60)));
    EXPECT_EQ(opened, std::vector<std::string>{"project_alpha"});
    EXPECT_NE(graph.model.workspaceSession({"project_alpha"}), nullptr);
    // The two are the original and the renamed copy that the test put there itself; an import
    // would have made three.
    EXPECT_EQ(projectsInLibrary(), 2u);

    graph.dashboardModel.importProject(renamed, false);
    ASSERT_TRUE(waitUntil([&] { return view().projectActionFailureAlert() != nullptr; }));
    EXPECT_EQ(view().projectActionFailureAlert()->informativeText(),
              widgets::localized("dashboard.error.renamedLibraryPackage"));
    // Still the single entry from the first package, so the renamed one opened nothing.
    EXPECT_EQ(opened, std::vector<std::string>{"project_alpha"});
    EXPECT_EQ(projectsInLibrary(), 2u);
    view().projectActionFailureAlert()->reject();
}

// The package of a project whose workspace is open, handed in by path (a second start) while
// signed out: nothing happens before sign-in; then the open workspace comes forward, as its
// card's request brings it, without a second session, a copy or a write in the package.
TEST_F(MirelRootViewTest, AnOpenProjectsPackageHandedInBringsItsWorkspaceForwardAfterSignIn) {
    const std::filesystem::path package = graph.library.addPackage("project_alpha");
    view();
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return !opened.empty() && !graph.model.isOpeningWorkspace(); }));
    // Kept to compare addresses later: the same pointer means the open session was reused and not
    // replaced.
    const workspace::WorkspaceSession* session = graph.model.workspaceSession({"project_alpha"});
    ASSERT_NE(session, nullptr);
    // The text before the package is handed in, compared at the end to show that the document was
    // not rewritten.
    const std::string document =
        repository::testing::RepositoryTestLibrary::readText(package / "project.json");

    graph.accountGate.authenticated = false;
    // The same package is given twice, yet it must bring the workspace forward once.
    graph.dashboardModel.enqueueProjectPackageOpenRequests({package, package});
    testing::pumpEvents();
    EXPECT_TRUE(view().pendingProjectPackageNeedsAuthentication());
    EXPECT_EQ(opened.size(), 1u);
    // Signing in must come before the sheet closes, because closing it signed out would empty the
    // queue.
    graph.accountGate.authenticated = true;
    graph.accountGate.setPresentedSheet(std::nullopt);
    // Waits for the queue and the running action as well as the callback, so the checks below see
    // a settled dashboard. The loose count lets an extra opening through to the exact comparison,
    // where it fails.
    ASSERT_TRUE(waitUntil([&] {
        return opened.size() >= 2 && graph.dashboardModel.pendingProjectPackageURLs().empty() &&
               !graph.dashboardModel.projectActionState().isRunning();
    }));
    testing::pumpEvents();
    // One entry is from the first opening and one from coming forward.
    EXPECT_EQ(opened, (std::vector<std::string>{"project_alpha", "project_alpha"}));
    EXPECT_EQ(graph.model.workspaceSession({"project_alpha"}), session);
    EXPECT_EQ(view().projectActionFailureAlert(), nullptr);
    EXPECT_EQ(projectsInLibrary(), 1u);
    EXPECT_EQ(repository::testing::RepositoryTestLibrary::readText(package / "project.json"),
              document);
}

TEST_F(MirelRootViewTest, TheActionFailureStaysWhileAWorkspaceRequestWaits) {
    graph.library.addPackage("project_alpha");
    graph.accountGate.authenticated = false;
    view();
    // Signed out, this request waits for the whole first half of the test, which is the condition
    // that keeps the failure in place.
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    testing::pumpEvents();
    ASSERT_TRUE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    using dashboard::DashboardViewModel;
    using State = DashboardViewModel::ProjectActionState;
    // The failure is set directly on the model, so no real action has to run and fail.
    graph.dashboardModel.setProjectActionState(State::failed(
        DashboardViewModel::ProjectAction::create,
        scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::resourceUnavailable,
                                       "The device is unavailable.", true, true)));
    ASSERT_TRUE(waitUntil([&] { return view().projectActionFailureAlert() != nullptr; }));
    QMessageBox* alert = view().projectActionFailureAlert();
    // The text is chosen by the failure's code in the interface language; the English message
    // inside the failure is not what the user reads.
    EXPECT_EQ(alert->informativeText(),
              widgets::localized("dashboard.error.projectLibraryUnavailable"));
    // The alert has the keyboard: Return answers it.
    ASSERT_NE(alert->defaultButton(), nullptr);
    // The second form asks which widget has the focus within the alert, which also holds when the
    // window itself is not active.
    EXPECT_TRUE(alert->defaultButton()->hasFocus() ||
                alert->focusWidget() == alert->defaultButton());

    // Dismissed while the request waits, the failure stays and its alert comes back.
    view().projectActionFailureAlert()->reject();
    testing::pumpEvents();
    EXPECT_EQ(graph.dashboardModel.projectActionState().kind, State::Kind::failed);
    // The alert is asked for again on each try, since the one that returns need not be the object
    // that was dismissed.
    ASSERT_TRUE(waitUntil([&] {
        return view().projectActionFailureAlert() != nullptr &&
               view().projectActionFailureAlert()->isVisible();
    }));

    // Once the request is gone, dismissing returns the dashboard to idle.
    graph.accountGate.setPresentedSheet(std::nullopt);
    testing::pumpEvents();
    ASSERT_FALSE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    view().projectActionFailureAlert()->reject();
    testing::pumpEvents();
    EXPECT_EQ(graph.dashboardModel.projectActionState().kind, State::Kind::idle);
    // The state is idle at once, but the alert itself may go a little later, so its absence is
    // awaited.
    EXPECT_TRUE(waitUntil([&] { return view().projectActionFailureAlert() == nullptr; }));
}

TEST_F(MirelRootViewTest, AProjectDeletedMeanwhileShowsTheFailureAndLeavesTheList) {
    graph.library.addPackage("project_alpha");
    graph.library.addPackage("project_beta");
    view();
    ASSERT_TRUE(waitUntil([&] { return testing::projectCards(view()).size() == 2; }));
    // Deleted after the cards have loaded, so the list still offers a project that is no longer on
    // disk when the request comes.
    std::filesystem::remove_all(graph.library.packagePath("project_alpha"));
    graph.dashboardModel.setPendingWorkspaceRequest(
        scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return view().openFailureAlert() != nullptr; }));
    QMessageBox* alert = view().openFailureAlert();
    EXPECT_EQ(alert->windowTitle(), "The project could not be opened");
    EXPECT_EQ(alert->text(), "The project could not be opened");
    // The message its code stands for, in the interface language.
    EXPECT_EQ(alert->informativeText(), widgets::localized("dashboard.error.projectNotFound"));
    // The failed opening also refreshes the list, which leaves only project_beta's card.
    ASSERT_TRUE(waitUntil([&] {
        return !graph.model.isOpeningWorkspace() && testing::projectCards(view()).size() == 1;
    }));
    EXPECT_TRUE(opened.empty());

    // Dismissing clears both the failure and the request that failed. No events run in between, so
    // this happens within the call.
    alert->reject();
    EXPECT_FALSE(graph.model.openFailure().has_value());
    EXPECT_FALSE(graph.model.failedOpenRequest().has_value());
}

// The service ending the session during the run is said once, in words, as it happens; the alert
// dismissed is not shown again, and nothing shows until the service ends a session.
TEST_F(MirelRootViewTest, ASessionTheServiceEndsIsToldOnceAsItHappens) {
    view();
    QCoreApplication::processEvents();
    EXPECT_EQ(view().sessionEndedAlert(), nullptr);
    graph.accountGate.endSessionByService();
    ASSERT_TRUE(waitUntil([&] { return view().sessionEndedAlert() != nullptr; }));
    QMessageBox* alert = view().sessionEndedAlert();
    EXPECT_EQ(alert->text(), widgets::localized("app.account.sessionEnded"));
    EXPECT_EQ(alert->informativeText(), widgets::localized("app.account.sessionEndedDetail"));
    // Dismissing also resets the gate's flag, so the same ending is not told a second time.
    alert->reject();
    EXPECT_FALSE(graph.accountGate.sessionEnded);
    EXPECT_TRUE(waitUntil([&] { return view().sessionEndedAlert() == nullptr; }));
    // Runs events once more to show that no alert comes back after the first has gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(view().sessionEndedAlert(), nullptr);
}

// The alert over the dashboard takes the keyboard (its button has the focus; Return or Escape
// dismisses it), an ending said again while it shows leaves one alert, it speaks the interface's
// language, and a draft typed in the dashboard is still there once it goes.
TEST_F(MirelRootViewTest, TheSignedOutAlertIsOneTakesTheKeyboardAndLeavesTheDraft) {
    auto* draft = new QLineEdit(&view());
    view().resize(800, 600);
    view().show();
    // Qt gives keyboard focus only within the active window, so the focus checks below depend on
    // this and on the wait that follows.
    QApplication::setActiveWindow(&view());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view()));
    // Each round pairs a language with a key, so both titles and both ways of dismissing are
    // covered in two passes.
    const struct {
        widgets::InterfaceLanguage language;
        const char* title;
        Qt::Key key;
    } rounds[] = {
        {widgets::InterfaceLanguage::english, "You Were Signed Out", Qt::Key_Return},
        {widgets::InterfaceLanguage::simplifiedChinese, "已退出登录", Qt::Key_Escape},
    };
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.title);
        // Set before the session ends, so the alert is built in this round's language.
        widgets::Localization::shared().setLanguage(round.language);
        draft->setFocus();
        QTest::keyClicks(draft, "typed");
        // Read back rather than assumed, because the field still holds the first round's text when
        // the second types into it.
        const QString typed = draft->text();
        // Three endings before any events run must still give one alert.
        for (int told = 0; told < 3; ++told) {
            graph.accountGate.endSessionByService();
        }
        ASSERT_TRUE(waitUntil([&] {
            return view().sessionEndedAlert() != nullptr && view().sessionEndedAlert()->isVisible();
        }));
        QMessageBox* alert = view().sessionEndedAlert();
        EXPECT_EQ(
            view().findChildren<QMessageBox*>(QStringLiteral("app.account.sessionEnded")).size(),
            1);
        EXPECT_EQ(alert->text(), QString::fromUtf8(round.title));
        // Focus reaches the button through the event loop. The key press below goes to whichever
        // widget has it, as a user's would.
        ASSERT_TRUE(
            waitUntil([&] { return QApplication::focusWidget() == alert->buttons().front(); }));
        QTest::keyClick(QApplication::focusWidget(), round.key);
        // Waits until the alert is gone from the view and not merely hidden, so the next round's
        // count starts from none.
        ASSERT_TRUE(waitUntil([&] {
            return view()
                .findChildren<QMessageBox*>(QStringLiteral("app.account.sessionEnded"))
                .isEmpty();
        }));
        EXPECT_FALSE(graph.accountGate.sessionEnded);
        EXPECT_EQ(draft->text(), typed);
    }
    // The language is shared by the whole test process, so it goes back to English for tests that
    // compare English text.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

}  // namespace
}  // namespace mirel::app
