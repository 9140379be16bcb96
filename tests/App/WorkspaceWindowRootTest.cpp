/*
 * These tests drive real workspace windows on a desktop test graph, from opening a project to the
 * window's close and what follows it, and check the store that remembers a window's size. A
 * project is opened through the graph's model, which calls back with a window ID; the fixture
 * makes the window there and records it. Much of what follows a request happens on later
 * event-loop turns, so the tests wait on conditions and on a shared count of handled closes before
 * they look at sessions, the project registry, the trash or the dashboard. The terminating flag is
 * shared by the whole process and is put back after each fixture test. The placement tests need no
 * project, and most of them call the store directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <memory>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Windows/UnavailableWorkspaceView.h"
#include "Mirel/App/Windows/WorkspaceWindowPlacementStore.h"
#include "Mirel/App/Windows/WorkspaceWindowRoot.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorHost.h"
#include "Mirel/Workspace/Views/WorkspaceEditorStage.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::app {
namespace {

using testing::waitUntil;

// Stands in for the session's camera editor and finishes each flush one event-loop turn later,
// so a removal's preparation is still running when the window closes by hand.
class DeferredFlushEditor final : public workspace::WorkspaceEditor {
public:
    // Keeps a reference to the original editor, which must stay alive as long as this one is in
    // use. Apart from the flush, calls are passed straight through.
    DeferredFlushEditor(workspace::WorkspaceSession& session, workspace::WorkspaceEditor& original)
        : session_(&session), original_(original) {}
    workspace::WorkspaceEditorKind editorKind() const override { return original_.editorKind(); }
    void validateCanonical(const scene::SceneDocument& document) const override {
        original_.validateCanonical(document);
    }
    void reloadFromCanonical() override { original_.reloadFromCanonical(); }
    bool hasUnsavedEdits() const override { return original_.hasUnsavedEdits(); }
    void adoptOutsideWrite() override { original_.adoptOutsideWrite(); }
    // The session is the timer's context object, so Qt drops the call if the session is destroyed
    // before the next turn, and done is then not called. The lambda is mutable because done is
    // moved on into the original editor's flush.
    void flushPendingChanges(std::function<void()> done) override {
        QTimer::singleShot(0, session_, [this, done = std::move(done)]() mutable {
            original_.flushPendingChanges(std::move(done));
        });
    }
    void close(std::function<void()> done) override { original_.close(std::move(done)); }

private:
    QPointer<workspace::WorkspaceSession> session_;
    workspace::WorkspaceEditor& original_;
};

class WorkspaceWindowRootTest : public ::testing::Test {
protected:
    // The dashboard starts attached but hidden, so a test that later finds it visible knows that
    // something during the test brought it back.
    void SetUp() override {
        graph.model.attachDashboardWindow(&dashboard);
        graph.model.hideDashboardWindow();
    }
    // Deletes the windows while the graph, the dashboard and the placement store they were given
    // still exist, since members are destroyed after this. A window that is already gone reads as
    // null here, and deleting null does nothing. The terminating flag is static and would
    // otherwise carry over into the next test.
    void TearDown() override {
        for (auto& window : windows) {
            delete window.data();
        }
        MirelApplicationDelegate::setTerminatingForTesting(false);
    }

    // Opens the project and its window the way the dashboard does.
    WorkspaceWindowRoot* openWindow(const std::string& projectID) {
        WorkspaceWindowRoot* created = nullptr;
        // The ID arrives through a callback that may run on a later turn, hence the waits below.
        // The last callback calls done at once, so nothing is held up there.
        graph.model.open(
            {projectID, std::nullopt},
            [&](const WorkspaceWindowID& id) { created = makeWindow(id); },
            [](const std::string&, std::function<void()> done) { done(); });
        // These are EXPECT and not ASSERT because an ASSERT returns without a value, which a
        // function returning a pointer can't do. After a timeout the result may be null, so
        // callers check it.
        EXPECT_TRUE(waitUntil([&] { return created != nullptr; }));
        EXPECT_TRUE(waitUntil([&] { return graph.model.hasVisibleWorkspaceWindows(); }));
        return created;
    }

    // Makes a window around the test graph and lists it for TearDown to delete. Without an ID the
    // window belongs to no project. With shown false the caller decides when, or whether, it
    // appears. With buildsViewInParts the view is left to buildNextViewPart() and to show().
    WorkspaceWindowRoot* makeWindow(std::optional<WorkspaceWindowID> id, bool shown = true,
                                    bool buildsViewInParts = false) {
        auto* window = new WorkspaceWindowRoot(
            std::move(id), WorkspaceWindowRoot::Environment{
                               graph.model,
                               graph.dashboardModel,
                               [] { return MirelApplicationDelegate::isTerminating(); },
                               [] {},
                               {},
                               placement.get(),
                               buildsViewInParts,
                               {},
                               {}});
        // Connected before the window is shown, so that no close goes uncounted. The count covers
        // all windows of a test: with two windows closed one after the other, the second close is
        // awaited as 2.
        QObject::connect(window, &WorkspaceWindowRoot::closeHandled, window,
                         [this] { ++closesHandled; });
        if (shown) {
            window->show();
        }
        windows.emplace_back(window);
        return window;
    }

    // Opens the project as the dashboard does, its window not shown and its view built in parts.
    WorkspaceWindowRoot* openWindowBuiltInParts(const std::string& projectID) {
        WorkspaceWindowRoot* created = nullptr;
        graph.model.open(
            {projectID, std::nullopt},
            [&](const WorkspaceWindowID& id) { created = makeWindow(id, false, true); },
            [](const std::string&, std::function<void()> done) { done(); });
        // There is no wait for a visible window as in openWindow(), because this one stays hidden
        // until the test shows it.
        EXPECT_TRUE(waitUntil([&] { return created != nullptr; }));
        return created;
    }

    // Both halves are needed: a package deleted outright fails the second check, and one merely
    // copied to the trash fails the first. For project_alpha the second looks for
    // Trash/files/project_alpha.mirel under the data home.
    bool isTrashed(const std::string& projectID) const {
        return !std::filesystem::exists(graph.library.packagePath(projectID)) &&
               std::filesystem::exists(home.dataHome() / "Trash" / "files" /
                                       (projectID + ".mirel"));
    }

    // Goes through the confirmation's own button, found by object name, so the path a user takes
    // is tested. A failed ASSERT here leaves this helper but not the calling test, which runs on.
    void confirmRemoval(WorkspaceWindowRoot& window) {
        window.requestProjectRemoval();
        ASSERT_NE(window.removalConfirmation(), nullptr);
        auto* confirm = window.removalConfirmation()->findChild<QPushButton*>(
            "workspace.project.removeConfirm");
        ASSERT_NE(confirm, nullptr);
        confirm->click();
    }

    // Outlives the sessions, which may still call it while they close.
    std::unique_ptr<DeferredFlushEditor> deferredFlush;
    // Members are built in the order they are declared and destroyed in reverse. The home must
    // come before settingsFile, which takes its path from it, and settingsFile before placement.
    testing::TemporaryDesktopHome home;
    testing::AppTestGraph graph;
    QMainWindow dashboard;
    // The settings file of this test's runs.
    QString settingsFile = QString::fromStdString((home.root() / "config" / "Mirel.conf").string());
    std::unique_ptr<WorkspaceWindowPlacementStore> placement =
        std::make_unique<WorkspaceWindowPlacementStore>(settingsFile);
    // Guarded pointers, so a window deleted during a test isn't deleted again in TearDown.
    std::vector<QPointer<WorkspaceWindowRoot>> windows;
    int closesHandled = 0;
};

// No placement has been saved in this test's fresh home, so the size checked is the one a window
// has by default.
TEST_F(WorkspaceWindowRootTest, ShowsTheSessionsWorkspaceUnderTheProjectsName) {
    graph.library.addPackage(
        repository::testing::RepositoryTestLibrary::document("project_alpha", 0, "Launch Film"));
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Launch Film");
    EXPECT_NE(window->workspaceView(), nullptr);
    EXPECT_NE(window->commandResponder(), nullptr);
    EXPECT_EQ(window->minimumSize(), QSize(1240, 680));
    EXPECT_EQ(window->size(), QSize(1328, 918));
    EXPECT_TRUE(window->canRemoveProject());
}

// Nothing of a partly built view may be visible from outside: the view and the command responder
// stay null and contentChanged stays silent until the last part is in. Then all of them change
// together, once.
TEST_F(WorkspaceWindowRootTest, AViewBuiltInPartsIsPlacedWholeAndBeforeTheWindowShows) {
    graph.library.addPackage(
        repository::testing::RepositoryTestLibrary::document("project_alpha", 0, "Launch Film"));
    WorkspaceWindowRoot* window = openWindowBuiltInParts("project_alpha");
    ASSERT_NE(window, nullptr);
    int contentChanges = 0;
    QObject::connect(window, &WorkspaceWindowRoot::contentChanged, window,
                     [&] { ++contentChanges; });
    // Nothing is built on the turn the window is made.
    EXPECT_TRUE(window->findChildren<workspace::WorkspaceView*>().empty());
    const std::size_t parts = window->viewPartsLeft();
    // More than two parts make the loop below run at least twice, so the checks really see an
    // unfinished view.
    ASSERT_GT(parts, 2u);
    // Stops one part short. With five parts it runs for part 0 to 3 and leaves the fifth to
    // show().
    for (std::size_t part = 0; part + 1 < parts; ++part) {
        window->buildNextViewPart();
        EXPECT_EQ(window->workspaceView(), nullptr);
        EXPECT_EQ(window->commandResponder(), nullptr);
    }
    EXPECT_EQ(window->viewPartsLeft(), 1u);
    EXPECT_EQ(contentChanges, 0);
    // The part left is built as the window shows, before it shows.
    window->show();
    EXPECT_EQ(window->viewPartsLeft(), 0u);
    ASSERT_NE(window->workspaceView(), nullptr);
    EXPECT_NE(window->commandResponder(), nullptr);
    EXPECT_EQ(window->centralWidget(), window->workspaceView());
    EXPECT_EQ(window->findChildren<workspace::WorkspaceView*>().size(), 1u);
    EXPECT_EQ(contentChanges, 1);
    EXPECT_EQ(window->windowTitle(), "Launch Film");
    // The view must be complete down to the content of the inspector's selected section, not just
    // present as the central widget.
    workspace::WorkspaceInspectorHost& inspector =
        window->workspaceView()->editorStage().inspectorHost();
    EXPECT_NE(inspector.sectionContent(inspector.selectedDestination()), nullptr);
    // Further calls build nothing more.
    window->buildNextViewPart();
    EXPECT_EQ(window->findChildren<workspace::WorkspaceView*>().size(), 1u);
}

// Built in parts or at once, a shown window offers the same controls to Tab and to a screen reader,
// in the same order.
TEST_F(WorkspaceWindowRootTest, AViewBuiltInPartsHasTheTabOrderOfOneBuiltAtOnce) {
    // Both projects carry the same name, so a control that takes its text from the project can't
    // make the two chains differ.
    for (const char* projectID : {"project_alpha", "project_beta"}) {
        graph.library.addPackage(
            repository::testing::RepositoryTestLibrary::document(projectID, 0, "Launch Film"));
    }
    WorkspaceWindowRoot* inParts = openWindowBuiltInParts("project_alpha");
    ASSERT_NE(inParts, nullptr);
    // One part is built ahead and show() builds the rest, so this view comes about in two stages
    // while the other is made in one go.
    inParts->buildNextViewPart();
    inParts->show();
    WorkspaceWindowRoot* atOnce = openWindow("project_beta");
    ASSERT_NE(atOnce, nullptr);
    // Walks Qt's focus chain, a ring that leads back to the window, which ends the loop. Widgets
    // that Tab would skip are left out: those without tab focus, hidden within the window, or
    // disabled. Class, object name and accessible name together identify a control, so a change of
    // order or of name shows up as a difference.
    const auto tabChain = [](QWidget& window) {
        std::vector<std::string> chain;
        for (QWidget* widget = window.nextInFocusChain(); widget != &window;
             widget = widget->nextInFocusChain()) {
            if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(&window) &&
                widget->isEnabled()) {
                chain.push_back(std::string(widget->metaObject()->className()) + " " +
                                widget->objectName().toStdString() + " " +
                                widget->accessibleName().toStdString());
            }
        }
        return chain;
    };
    const std::vector<std::string> chain = tabChain(*inParts);
    // Two empty chains would compare equal, so the chain must first be shown to hold something.
    EXPECT_GT(chain.size(), 3u);
    EXPECT_EQ(chain, tabChain(*atOnce));
}

TEST_F(WorkspaceWindowRootTest, AWindowClosedWhileItsViewIsBuiltBuildsNoMoreOfItAndClosesWhole) {
    graph.library.addPackage(
        repository::testing::RepositoryTestLibrary::document("project_alpha", 0, "Launch Film"));
    WorkspaceWindowRoot* window = openWindowBuiltInParts("project_alpha");
    ASSERT_NE(window, nullptr);
    // The wait further down reads through this pointer. If the window were deleted meanwhile it
    // would turn null and the wait would fail instead of using a dead window.
    QPointer<WorkspaceWindowRoot> guard(window);
    // The view made and an editor attached, the rest not yet.
    window->buildNextViewPart();
    window->buildNextViewPart();
    // Makes sure the close really interrupts the building; with no parts left the rest of the test
    // would prove nothing.
    ASSERT_GT(window->viewPartsLeft(), 0u);
    window->close();
    // The parts an opener still runs after the close do nothing.
    for (int call = 0; call < 16; ++call) {
        window->buildNextViewPart();
    }
    EXPECT_EQ(window->viewPartsLeft(), 0u);
    EXPECT_EQ(window->workspaceView(), nullptr);
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    // The unfinished view goes and the project's session ends.
    EXPECT_TRUE(waitUntil([&] {
        return guard && guard->findChildren<workspace::WorkspaceView*>().empty() &&
               guard->session() == nullptr;
    }));
    EXPECT_EQ(window->workspaceView(), nullptr);
}

// Closing a window saves its placement and the next window made reads it. Windows without a
// project are enough for this, since the placement belongs to the store and not to a project.
TEST_F(WorkspaceWindowRootTest, ANewWindowOpensAsTheLastOneClosed) {
    WorkspaceWindowRoot* first = makeWindow(std::nullopt);
    first->resize(1500, 860);
    first->close();
    WorkspaceWindowRoot* second = makeWindow(std::nullopt);
    EXPECT_EQ(second->size(), QSize(1500, 860));
    EXPECT_FALSE(second->isMaximized());

    // Closing while maximised must record the flag and still keep 1500 x 860 as the normal size;
    // the last check of this test depends on that.
    second->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(waitUntil([&] { return second->isMaximized(); }));
    second->close();
    WorkspaceWindowRoot* third = makeWindow(std::nullopt);
    EXPECT_TRUE(third->windowState().testFlag(Qt::WindowMaximized));
    third->close();

    // A later run reads the placement back from the settings file: maximised, and the size it
    // had before.
    placement = std::make_unique<WorkspaceWindowPlacementStore>(settingsFile);
    WorkspaceWindowRoot* nextRun = makeWindow(std::nullopt);
    EXPECT_TRUE(nextRun->windowState().testFlag(Qt::WindowMaximized));
    // Leaving the maximised state brings out the normal size. Had the maximised size been saved in
    // its place, the window would not return to 1500 x 860.
    nextRun->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(waitUntil([&] { return !nextRun->isMaximized(); }));
    EXPECT_EQ(nextRun->size(), QSize(1500, 860));
}

// An empty store loads nothing, which is different from a placement without a valid size: in the
// first case there is no result at all, in the second the maximised flag still counts.
TEST(WorkspaceWindowPlacementStoreTest, KeepsOnlyPlausibleSizes) {
    testing::TemporaryDesktopHome home;
    const QString file = QString::fromStdString((home.root() / "Mirel.conf").string());
    WorkspaceWindowPlacementStore store(file);
    EXPECT_FALSE(store.load());
    store.save({QSize(1400, 900), true});
    // The store that saved a placement returns it straight away, before its worker is known to
    // have written the file.
    EXPECT_EQ(store.load(), (WorkspaceWindowPlacement{QSize(1400, 900), true}));
    // The file is written on a worker; read back once it is.
    store.waitForWrites();
    EXPECT_EQ(WorkspaceWindowPlacementStore(file).load(),
              (WorkspaceWindowPlacement{QSize(1400, 900), true}));
    // A stored size that is no window size leaves the default size; the maximised flag stays.
    for (const QVariant& bad :
         {QVariant(QSize(0, 900)), QVariant(QSize(-5, 10)), QVariant(QSize(1400, 20'000'000)),
          QVariant(QStringLiteral("big"))}) {
        // The temporary QSettings writes its change when it is destroyed at the end of this
        // statement, so the new store on the next line reads the bad value from the file. In the
        // 1400 x 20,000,000 case a single implausible side is enough to drop the whole size.
        QSettings(file, QSettings::IniFormat).setValue("workspaceWindow/normalSize", bad);
        const auto loaded = WorkspaceWindowPlacementStore(file).load();
        ASSERT_TRUE(loaded);
        EXPECT_FALSE(loaded->normalSize.isValid()) << bad.toString().toStdString();
        EXPECT_TRUE(loaded->isMaximized);
    }
}

TEST(WorkspaceWindowPlacementStoreTest, SizesAreFittedToTheScreen) {
    const QSize minimum(900, 600);
    // Each side is fitted by itself: first cut to the available length, then raised to the
    // minimum. On an 800 x 500 screen 7680 x 4320 is cut to 800 x 500 and raised to 900 x 600.
    // Empty braces give an invalid QSize, which means that no screen is known.
    const struct {
        QSize stored, available, fitted;
    } cases[] = {
        {{1500, 860}, {1920, 1050}, {1500, 860}},    // fits as it is
        {{7680, 4320}, {1920, 1050}, {1920, 1050}},  // saved on a larger display
        {{40000, 800}, {1920, 1050}, {1920, 800}},   // one side only
        {{7680, 4320}, {800, 500}, {900, 600}},      // never below the window's minimum
        {{7680, 4320}, {}, {7680, 4320}},            // no screen known: as stored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WorkspaceWindowPlacementStore::fitted(c.stored, c.available, minimum), c.fitted)
            << c.stored.width() << "x" << c.stored.height();
    }
}

// The window system's frame (a 37-point title bar and 1-point borders here) fits inside the
// available area too, so no part of a restored window runs under the screen's edge.
TEST(WorkspaceWindowPlacementStoreTest, TheFrameFitsInsideTheAvailableArea) {
    const QSize minimum(900, 600);
    const QMargins frame(1, 37, 1, 1);
    // The frame is taken off the available area first: 1920 - 1 - 1 = 1918 wide and 1050 - 37 - 1
    // = 1012 high. In the next case the framed window is 1502 x 898, which fits, so its size
    // stays. Without a known screen the frame makes no difference.
    EXPECT_EQ(WorkspaceWindowPlacementStore::fitted({7680, 4320}, {1920, 1050}, minimum, frame),
              QSize(1918, 1012));
    EXPECT_EQ(WorkspaceWindowPlacementStore::fitted({1500, 860}, {1920, 1050}, minimum, frame),
              QSize(1500, 860));
    EXPECT_EQ(WorkspaceWindowPlacementStore::fitted({7680, 4320}, {}, minimum, frame),
              QSize(7680, 4320));

    // A shown window larger than its screen, partly off it, is made to fit and moved in.
    QWidget window;
    window.setMinimumSize(minimum);
    window.setGeometry(300, 200, 2600, 1500);
    // Shown before it is fitted, because the window system's frame is known to Qt only once the
    // window is on screen.
    window.show();
    WorkspaceWindowPlacementStore::fitFrameToScreen(window);
    const QRect available = window.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().width();
    // The window was larger than the screen both ways, so once fitted its frame fills the
    // available area exactly.
    EXPECT_EQ(window.frameGeometry().size(), available.size());
}

TEST_F(WorkspaceWindowRootTest, ASizeLargerThanTheScreenOpensAWindowThatFitsIt) {
    placement->save({QSize(40000, 30000), false});
    WorkspaceWindowRoot* window = makeWindow(std::nullopt);
    const QRect available = window->screen()->availableGeometry();
    EXPECT_LE(window->width(), available.width());
    EXPECT_LE(window->height(), available.height());
    EXPECT_GE(window->width(), WorkspaceWindowRoot::kDefaultWidth);  // a 1920 x 1080 test screen
}

// Confirming begins the preparation within the click, which is why isPreparing can be checked
// without a wait. The window then closes, and the move to the trash is awaited after that. As this
// was the last workspace window, the dashboard comes back.
TEST_F(WorkspaceWindowRootTest, ConfirmedRemovalTrashesTheProjectOnlyAfterTheWindowClosed) {
    graph.library.addPackage("project_alpha", 3);
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    confirmRemoval(*window);
    EXPECT_TRUE(window->projectRemoval().isPreparing);
    EXPECT_FALSE(window->canRemoveProject());
    window->prepareAndCloseProject();  // a second confirmation starts nothing
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return isTrashed("project_alpha"); }));
    EXPECT_TRUE(dashboard.isVisible());
    EXPECT_FALSE(graph.registry.isProjectInUse("project_alpha"));
}

// A removal that is still being prepared is dropped when the user closes the window: the window
// goes, the project stays.
TEST_F(WorkspaceWindowRootTest, ClosingByHandDuringPreparationKeepsTheProject) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    workspace::WorkspaceSession& session = *window->session();
    workspace::WorkspaceEditor* camera =
        session.editors().editor(workspace::WorkspaceEditorKind::camera);
    ASSERT_NE(camera, nullptr);
    deferredFlush = std::make_unique<DeferredFlushEditor>(session, *camera);
    session.editors().add(*deferredFlush);
    confirmRemoval(*window);
    EXPECT_TRUE(window->projectRemoval().isPreparing);
    // The deferred flush needs another event-loop turn and the test runs none between the click
    // and this call, so the close comes while the preparation is still under way.
    window->close();
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    // Gives the late flush its turn. Without this the package could still be there simply because
    // nothing had run yet.
    testing::pumpEvents();
    EXPECT_TRUE(std::filesystem::exists(graph.library.packagePath("project_alpha")));
    EXPECT_FALSE(window->projectRemoval().pendingRequest.has_value());
}

TEST_F(WorkspaceWindowRootTest, NothingIsTrashedWhileTheApplicationTerminates) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    // Sets the flag after the removal was confirmed but before the close is handled. The window
    // asks through a function and not a stored value, so it sees a change made this late.
    QObject::connect(window, &WorkspaceWindowRoot::windowWillClose, window,
                     [] { MirelApplicationDelegate::setTerminatingForTesting(true); });
    confirmRemoval(*window);
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    testing::pumpEvents();
    EXPECT_TRUE(std::filesystem::exists(graph.library.packagePath("project_alpha")));
    EXPECT_FALSE(dashboard.isVisible());
}

// The first close leaves another workspace window open, so the dashboard must stay hidden; the
// second leaves none.
TEST_F(WorkspaceWindowRootTest, OnlyTheLastWorkspaceWindowBringsTheDashboardBack) {
    graph.library.addPackage("project_alpha");
    graph.library.addPackage("project_beta");
    WorkspaceWindowRoot* first = openWindow("project_alpha");
    WorkspaceWindowRoot* second = openWindow("project_beta");
    first->close();
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    EXPECT_FALSE(dashboard.isVisible());
    second->close();
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 2; }));
    EXPECT_TRUE(dashboard.isVisible());
    EXPECT_TRUE(graph.model.workspaceSessions().empty());
}

// Opens through the model directly, because openWindow() would wait for a visible window. The
// session exists from the time the window is made, so a close must end it even though the window
// was never shown.
TEST_F(WorkspaceWindowRootTest, AWindowClosedBeforeItShowedEndsItsSessionAndFreesTheProject) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = nullptr;
    graph.model.open(
        {"project_alpha", std::nullopt},
        [&](const WorkspaceWindowID& id) { window = makeWindow(id, false); },
        [](const std::string&, std::function<void()> done) { done(); });
    ASSERT_TRUE(waitUntil([&] { return window != nullptr; }));
    ASSERT_NE(window->session(), nullptr);
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));
    window->close();
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    ASSERT_TRUE(waitUntil([&] { return graph.model.workspaceSessions().empty(); }));
    EXPECT_FALSE(graph.registry.isProjectInUse("project_alpha"));
    EXPECT_FALSE(graph.model.hasVisibleWorkspaceWindows());
}

// The closed window's view goes in parts over several turns while its session still lives; an
// open of the same project meanwhile waits for the close and then opens on a session of its own.
TEST_F(WorkspaceWindowRootTest, AReopenWhileTheClosedViewGoesOpensOnceTheCloseHasEnded) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* first = openWindow("project_alpha");
    first->close();
    WorkspaceWindowRoot* second = nullptr;
    graph.model.open(
        {"project_alpha", std::nullopt},
        [&](const WorkspaceWindowID& id) { second = makeWindow(id); },
        [](const std::string&, std::function<void()> done) { done(); });
    // The next turn releases one part of the view; the session is not over yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(graph.model.workspaceSessions().size(), 1u);
    // Needs the event loop to go on: the second window is made only when the first one's close is
    // over.
    ASSERT_TRUE(waitUntil([&] { return second != nullptr && second->workspaceView() != nullptr; }));
    EXPECT_NE(second->session(), nullptr);
    EXPECT_TRUE(graph.registry.isProjectInUse("project_alpha"));
    // The single close counted is that of the first window; the second stays open and keeps the
    // project in use.
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    EXPECT_EQ(first->workspaceView(), nullptr);
}

// Quitting while the closed view still goes: the session ends, the project is given back and the
// dashboard does not come back.
TEST_F(WorkspaceWindowRootTest, QuittingWhileTheClosedViewGoesEndsTheSessionAndFreesTheProject) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    window->close();
    QCoreApplication::processEvents();
    // The flag goes up when the close has already begun, so it must be looked at again when the
    // close ends, or the dashboard would reappear.
    MirelApplicationDelegate::setTerminatingForTesting(true);
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    EXPECT_TRUE(graph.model.workspaceSessions().empty());
    EXPECT_FALSE(graph.registry.isProjectInUse("project_alpha"));
    EXPECT_FALSE(dashboard.isVisible());
}

// A label still being typed when the window closes is saved by the close, after the view's parts
// have gone and before the session ends.
TEST_F(WorkspaceWindowRootTest, AnEditStillHeldWhenTheWindowClosesIsSaved) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    // The model is reached through the session, so the reference is used only before the close,
    // which ends that session.
    workspace::WorkspaceLabelsModel& labels =
        workspace::WorkspaceLabelsComposition::of(*window->session())->labels();
    // The text is only previewed and the test never commits it, so it can reach the file only if
    // the close writes it out. The last check reads the document on disk for that reason.
    labels.previewText("Launch day", scene::SceneDirectionalLabelSlot::top);
    window->close();
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    ASSERT_TRUE(waitUntil([&] { return graph.model.workspaceSessions().empty(); }));
    EXPECT_EQ(scene::SceneDirectionalLabelProjection::settings(
                  graph.library.documentOnDisk("project_alpha"))
                  .text(scene::SceneDirectionalLabelSlot::top),
              "Launch day");
}

// The model's own record and the widget's visibility are both checked, since the two have to
// agree.
TEST_F(WorkspaceWindowRootTest, TogglingTheDashboardShowsOrHidesIt) {
    graph.library.addPackage("project_alpha");
    WorkspaceWindowRoot* window = openWindow("project_alpha");
    window->toggleDashboard();
    EXPECT_TRUE(dashboard.isVisible());
    EXPECT_TRUE(graph.model.isDashboardPresented());
    window->toggleDashboard();
    EXPECT_FALSE(dashboard.isVisible());
}

// The window is made without opening the project through the model, so no session exists for its
// ID. It shows a placeholder and a general title. The button brings the dashboard up at once,
// while the window's own closing is waited for.
TEST_F(WorkspaceWindowRootTest, WithoutASessionTheWindowLeadsBackToTheDashboard) {
    WorkspaceWindowRoot* window = makeWindow(WorkspaceWindowID{"project_gone"});
    auto* unavailable = window->findChild<UnavailableWorkspaceView*>();
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(window->windowTitle(), "Mirel");
    unavailable->returnButton()->click();
    EXPECT_TRUE(dashboard.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// The test never calls close(); the window has to do so by itself once the event loop runs.
TEST_F(WorkspaceWindowRootTest, AWindowWithoutAProjectClosesItself) {
    WorkspaceWindowRoot* window = makeWindow(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return closesHandled == 1; }));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(graph.model.hasVisibleWorkspaceWindows());
}

}  // namespace
}  // namespace mirel::app
