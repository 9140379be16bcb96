/*
 * Drives one AppSessionModel through opening, closing, failing and notifying, on a graph whose
 * opener and session factory can be told to fail or to hold back. Opens and closes may end after
 * the call that started them, so a test starts an operation and then waits until the model's state
 * or a callback shows that it has ended. Workspace windows are bare identities passed to the
 * appear, will-close and disappear calls, while the dashboard test uses a real QWidget. Results
 * are read from the model and from the graph's counters and recorded requests.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {
namespace {

using scene::OpenLibraryProjectRequest;
using scene::ProjectOperationFailure;
using testing::waitUntil;

// No window exists behind these values. They only have to differ from each other and from the
// literals used for further windows below.
constexpr WindowIdentity kFirstWindow = 0x1000;
constexpr WindowIdentity kSecondWindow = 0x2000;

class AppSessionModelTest : public ::testing::Test {
protected:
    // Opens a project and waits until the open has ended; answers the windows it presented.
    std::vector<WorkspaceWindowID> openAndWait(const std::string& projectID,
                                               std::optional<std::int64_t> revision = {}) {
        // The present callback writes into this local by reference, so the open has to end before
        // the list is returned.
        std::vector<WorkspaceWindowID> presented;
        // The unavailable callback calls done at once, because the open of a missing project
        // counts as running until done has been called.
        graph.model.open(
            OpenLibraryProjectRequest{projectID, revision},
            [&](const WorkspaceWindowID& id) { presented.push_back(id); },
            [](const std::string&, std::function<void()> done) { done(); });
        // Asks about this project alone, so an open of another project does not prolong the wait.
        // If the model refused the open, the condition holds at once and the list stays empty.
        EXPECT_TRUE(waitUntil([&] { return !graph.model.isOpening(projectID); }));
        return presented;
    }

    // The window's disappearance, with its answer once the close has settled.
    std::optional<bool> disappear(WindowIdentity window) {
        // Empty means that the model has not answered yet, which must stay distinct from the
        // answer false. The answer is true when the last visible workspace window has gone and no
        // deferred open follows.
        std::optional<bool> answer;
        graph.model.workspaceWindowDidDisappear(window, [&](bool last) { answer = last; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer;
    }

    // GoogleTest builds a new fixture for each test, so sessions, counters and recorded requests
    // do not carry over.
    testing::AppSessionTestGraph graph;
};

TEST_F(AppSessionModelTest, OpensOneSessionPerProjectAndPresentsItsWindow) {
    // The requests below name no revision, so the 2 read back from the session's summary must come
    // from the package.
    graph.library.addPackage("project_alpha", 2);
    std::vector<WorkspaceWindowID> presented;
    const auto present = [&](const WorkspaceWindowID& id) { presented.push_back(id); };
    const auto unavailable = [](const std::string&, std::function<void()> done) { done(); };
    graph.model.open({"project_alpha", std::nullopt}, present, unavailable);
    // A second request while the first still opens is dropped without any callback.
    graph.model.open({"project_alpha", std::nullopt}, present, unavailable);
    EXPECT_TRUE(graph.model.isOpeningWorkspace());
    ASSERT_TRUE(waitUntil([&] { return !graph.model.isOpeningWorkspace(); }));
    // Both requests share the same callback, so a single entry shows that only one of them was
    // presented.
    EXPECT_EQ(presented, std::vector<WorkspaceWindowID>{{"project_alpha"}});
    EXPECT_EQ(graph.sessions.made, 1);
    ASSERT_NE(graph.model.workspaceSession({"project_alpha"}), nullptr);
    EXPECT_EQ(graph.model.workspaceSession({"project_alpha"})->summary().revision, 2);

    // An open project comes forward at once; nothing is opened again.
    graph.model.open({"project_alpha", std::nullopt}, present, unavailable);
    // There is no wait before these checks: the second presentation has to happen inside the call
    // to open itself.
    EXPECT_FALSE(graph.model.isOpeningWorkspace());
    EXPECT_EQ(presented.size(), 2u);
    // Three calls to open have led to one request at the opener.
    EXPECT_EQ(graph.opener.requests().size(), 1u);
}

// Use of the project must have no gap: it passes from the running open to the token, then to the
// window, and lasts until the close has settled.
TEST_F(AppSessionModelTest, TheProjectIsInUseFromTheOpenUntilItsLastWindowHasClosed) {
    graph.library.addPackage("project_alpha");
    graph.model.open(
        {"project_alpha", std::nullopt}, [](const WorkspaceWindowID&) {},
        [](const std::string&, std::function<void()> done) { done(); });
    // Checked right after the call, so the project has to be marked before the open has ended.
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));
    ASSERT_TRUE(waitUntil([&] { return !graph.model.isOpeningWorkspace(); }));
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));  // the opening token

    graph.model.workspaceWindowDidAppear("project_alpha", kFirstWindow);
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));
    // Holds the close inside the session factory wrapper, so that the state between the window's
    // disappearance and the end of the close can be examined.
    graph.sessions.holdsCloses = true;
    graph.model.workspaceWindowWillClose(kFirstWindow);
    std::optional<bool> answer;
    graph.model.workspaceWindowDidDisappear(kFirstWindow, [&](bool last) { answer = last; });
    EXPECT_TRUE(graph.model.isClosing("project_alpha"));
    // The session can no longer be looked up once its close has begun, although the registry still
    // counts the project as in use.
    EXPECT_EQ(graph.model.workspaceSession({"project_alpha"}), nullptr);
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));  // still flushing

    graph.sessions.releaseCloses();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(graph.sessions.closed, 1);
    EXPECT_FALSE(graph.model.isClosing("project_alpha"));
    EXPECT_FALSE(graph.registry.isProjectInUse("project_alpha"));
}

TEST_F(AppSessionModelTest, AnOpenWhileTheOnlyWindowClosesRunsAfterTheCloseAtItsRevision) {
    graph.library.addPackage("project_alpha", 5);
    openAndWait("project_alpha");
    graph.model.workspaceWindowDidAppear("project_alpha", kFirstWindow);
    // Only announces the close. Until the disappearance is reported, new opens of the project are
    // put off rather than presenting a session that is about to go.
    graph.model.workspaceWindowWillClose(kFirstWindow);

    // Each request records its own number, which tells whose callback the deferred open kept.
    std::vector<int> presentedBy;
    for (int caller = 1; caller <= 3; ++caller) {
        graph.model.open(
            {"project_alpha", std::nullopt},
            [&presentedBy, caller](const WorkspaceWindowID&) { presentedBy.push_back(caller); },
            [](const std::string&, std::function<void()> done) { done(); });
    }
    EXPECT_TRUE(graph.model.hasDeferredOpen("project_alpha"));
    // A deferred open does not count as a running one.
    EXPECT_FALSE(graph.model.isOpeningWorkspace());

    EXPECT_EQ(disappear(kFirstWindow), false);  // a deferred open was started
    ASSERT_TRUE(waitUntil([&] { return !presentedBy.empty(); }));
    EXPECT_EQ(presentedBy, std::vector<int>{3});  // the last request wins
    EXPECT_EQ(graph.sessions.closed, 1);
    // The closing session is not revived: one was closed, and a second was made for the deferred
    // open.
    EXPECT_EQ(graph.sessions.made, 2);
    const auto requests = graph.opener.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The callers gave no revision. The 5 is the closed project's revision, which the model has
    // put into the deferred request.
    EXPECT_EQ(requests.back().expectedRevision, std::optional<std::int64_t>(5));
}

TEST_F(AppSessionModelTest, TheSessionClosesWithTheLastOfTheProjectsWindows) {
    graph.library.addPackage("project_alpha");
    graph.library.addPackage("project_beta");
    openAndWait("project_alpha");
    openAndWait("project_beta");
    graph.model.workspaceWindowDidAppear("project_alpha", kFirstWindow);
    graph.model.workspaceWindowDidAppear("project_alpha", kSecondWindow);
    graph.model.workspaceWindowDidAppear("project_alpha", kSecondWindow);  // changes nothing
    graph.model.workspaceWindowDidAppear("project_beta", 0x3000);
    // Three and not four, since the repeated appearance of the second window is not counted again.
    EXPECT_EQ(graph.model.visibleWorkspaceWindows().size(), 3u);

    // One window of project_alpha is left, so its session must survive this disappearance.
    EXPECT_EQ(disappear(kFirstWindow), false);
    EXPECT_NE(graph.model.workspaceSession({"project_alpha"}), nullptr);
    EXPECT_EQ(disappear(kSecondWindow), false);  // project_beta's window is still visible
    EXPECT_EQ(graph.model.workspaceSession({"project_alpha"}), nullptr);
    // The last visible window of any project has gone, so the answer is now true.
    EXPECT_EQ(disappear(0x3000), true);
    EXPECT_EQ(graph.sessions.closed, 2);
    EXPECT_EQ(disappear(0x4000), false);  // never visible
}

TEST_F(AppSessionModelTest, OpenFailuresAreRecordedAsTheirKindAsks) {
    const ProjectOperationFailure unreadable(ProjectOperationFailure::Code::projectUnreadable,
                                             "The project could not be read.", false, true);
    // An openFailure is thrown in place of the repository's open, whereas a constructionFailure is
    // thrown after that open has succeeded, when the session is to be made. Recorded is the
    // failure expected in the model, and keepsRequest says whether the request must be retained
    // with it.
    struct Case {
        const char* name;
        std::exception_ptr openFailure;
        std::exception_ptr constructionFailure;
        std::optional<ProjectOperationFailure> recorded;
        bool keepsRequest;
    };
    // A project failure is recorded unchanged, both forms of cancellation leave nothing behind,
    // and any other exception is recorded as the general internal failure, whatever its own text
    // says.
    const Case cases[] = {
        {"unreadable project", std::make_exception_ptr(unreadable), nullptr, unreadable, true},
        {"cancelled project operation",
         std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure()), nullptr,
         std::nullopt, false},
        {"cancelled work", std::make_exception_ptr(support::OperationCancelled()), nullptr,
         std::nullopt, false},
        {"other error", std::make_exception_ptr(std::runtime_error("disk on fire")), nullptr,
         AppSessionModel::internalFailure(), true},
        {"session construction", nullptr, std::make_exception_ptr(std::runtime_error("no canvas")),
         AppSessionModel::internalFailure(), true},
    };
    graph.library.addPackage("project_alpha");
    for (const Case& test : cases) {
        // Cleared by hand so that a cancellation case, which expects nothing recorded, is not
        // judged by what the case before it left.
        graph.model.setOpenFailure(std::nullopt);
        graph.model.setFailedOpenRequest(std::nullopt);
        // The opener keeps its failure until it is replaced, so the null of the last case is what
        // lets that open reach the session factory.
        graph.opener.failWith(test.openFailure);
        graph.sessions.constructionFailure = test.constructionFailure;
        const auto presented = openAndWait("project_alpha", 0);
        EXPECT_TRUE(presented.empty()) << test.name;
        EXPECT_EQ(graph.model.openFailure(), test.recorded) << test.name;
        EXPECT_EQ(graph.model.failedOpenRequest().has_value(), test.keepsRequest) << test.name;
        EXPECT_EQ(graph.model.workspaceSession({"project_alpha"}), nullptr) << test.name;
        // A failed open has to give up its use of the project as well.
        EXPECT_FALSE(graph.registry.isProjectInUse("project_alpha")) << test.name;
    }
}

TEST_F(AppSessionModelTest, AMissingProjectIsReportedUnavailableBeforeTheOpenEnds) {
    bool unavailableAsked = false;
    // Keeps the done function instead of calling it, so the open stays unfinished while the
    // recorded failure is examined.
    std::function<void()> finishUnavailable;
    graph.model.open(
        {"project_missing", std::nullopt}, [](const WorkspaceWindowID&) {},
        [&](const std::string& projectID, std::function<void()> done) {
            unavailableAsked = projectID == "project_missing";
            finishUnavailable = std::move(done);
        });
    ASSERT_TRUE(waitUntil([&] { return unavailableAsked; }));
    ASSERT_TRUE(graph.model.openFailure().has_value());
    EXPECT_EQ(graph.model.openFailure()->code, ProjectOperationFailure::Code::projectNotFound);
    // Unlike an unreadable project, a missing one leaves no request behind.
    EXPECT_FALSE(graph.model.failedOpenRequest().has_value());
    EXPECT_TRUE(graph.model.isOpeningWorkspace());  // until the callback has finished
    // The open ends within this call, so the next check needs no wait.
    finishUnavailable();
    EXPECT_FALSE(graph.model.isOpeningWorkspace());

    // A new open clears the recorded failure.
    graph.library.addPackage("project_alpha");
    openAndWait("project_alpha");
    EXPECT_FALSE(graph.model.openFailure().has_value());
}

TEST_F(AppSessionModelTest, NothingOpensOnceTerminationIsPrepared) {
    graph.library.addPackage("project_alpha");
    graph.model.setPreparingForTermination(true);
    // The package exists, so the empty result comes from the termination flag and not from a
    // missing project.
    const auto presented = openAndWait("project_alpha");
    EXPECT_TRUE(presented.empty());
    EXPECT_TRUE(graph.opener.requests().empty());
}

TEST_F(AppSessionModelTest, NotificationPresentationsAreConsumedOnlyByTheirOwnIdentifier) {
    const auto conversation = MirelWorkspaceNotificationTarget::conversation("turn_1");
    graph.model.requestWorkspaceNotificationPresentation(conversation, "project_alpha");
    const auto first = graph.model.workspaceNotificationPresentation({"project_alpha"});
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->target, conversation);
    // Replaces the first presentation before it was consumed. The new one needs its own
    // identifier, or a late consumer of the first could not be told apart.
    graph.model.requestWorkspaceNotificationPresentation(
        MirelWorkspaceNotificationTarget::exportPanel(std::nullopt), "project_alpha");
    const auto second = graph.model.workspaceNotificationPresentation({"project_alpha"});
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second->id, first->id);

    // A stale identifier must change nothing. Otherwise finishing the first presentation would
    // drop the second unseen.
    graph.model.consumeWorkspaceNotificationPresentation(first->id, "project_alpha");
    EXPECT_EQ(graph.model.workspaceNotificationPresentation({"project_alpha"}), second);
    graph.model.consumeWorkspaceNotificationPresentation(second->id, "project_alpha");
    EXPECT_FALSE(graph.model.workspaceNotificationPresentation({"project_alpha"}).has_value());

    // Two ways to clear a presentation without knowing its identifier: discarding it, and
    // requesting one with no target.
    graph.model.requestWorkspaceNotificationPresentation(conversation, "project_alpha");
    graph.model.discardWorkspaceNotificationPresentation("project_alpha");
    EXPECT_FALSE(graph.model.workspaceNotificationPresentation({"project_alpha"}).has_value());
    graph.model.requestWorkspaceNotificationPresentation(conversation, "project_alpha");
    graph.model.requestWorkspaceNotificationPresentation(std::nullopt, "project_alpha");
    EXPECT_FALSE(graph.model.workspaceNotificationPresentation({"project_alpha"}).has_value());
}

TEST_F(AppSessionModelTest, TheDashboardWindowIsShownAndHiddenWhenAttached) {
    // With no window attached, showing fails and leaves the presented flag unset.
    EXPECT_FALSE(graph.model.showDashboardWindow());
    EXPECT_FALSE(graph.model.isDashboardPresented());
    graph.model.setDashboardPresented(true);
    // Hiding also reports false without a window, yet it still clears the flag set just before.
    EXPECT_FALSE(graph.model.hideDashboardWindow());
    EXPECT_FALSE(graph.model.isDashboardPresented());

    QWidget window;
    graph.model.attachDashboardWindow(&window);
    // Attaching does not show the window, and the flag stays false to match.
    EXPECT_FALSE(graph.model.isDashboardPresented());
    EXPECT_TRUE(graph.model.showDashboardWindow());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(graph.model.isDashboardPresented());
    EXPECT_TRUE(graph.model.hideDashboardWindow());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(graph.model.isDashboardPresented());

    // Shown means on screen: a minimized dashboard (also one minimized while hidden) comes back
    // in its normal state, a maximized one stays maximized.
    for (const bool hiddenFirst : {false, true}) {
        // The first pass minimizes a visible window, the second a hidden one. Qt counts a
        // minimized window as visible, so isVisible alone would not show that it was restored.
        window.show();
        if (hiddenFirst) {
            window.hide();
        }
        window.showMinimized();
        ASSERT_TRUE(window.isMinimized());
        EXPECT_TRUE(graph.model.showDashboardWindow());
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
    }
    // Both state bits are set at once. Only the minimized one may be removed, since resetting to
    // the normal state would lose the maximized one.
    window.setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    EXPECT_TRUE(graph.model.showDashboardWindow());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isMaximized());
}

}  // namespace
}  // namespace mirel::app
