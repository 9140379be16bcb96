/*
 * Exercises the bridge that takes menu commands, project packages and notification destinations
 * and passes them to the dashboard. Until the bridge is bound to its models it queues what it is
 * given, and the first two kinds of test look at that queue, then bind and look at what arrived on
 * the dashboard model. The remaining tests bind first and follow requests straight through to the
 * models, to signals or to the file revealer. Much of the state checked lives in the shared graph
 * rather than in the bridge, so a test changes the graph and then asks the bridge what it makes of
 * it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"

namespace mirel::app {
namespace {

using Destination = MirelSystemNotificationDestination;
using ActionState = dashboard::DashboardViewModel::ProjectActionState;

// Every test starts with a new graph and an unbound bridge. The graph is declared first and so
// destroyed last, which keeps the model pointers given to the bridge valid for as long as the
// bridge lives.
class MirelMenuCommandBridgeTest : public ::testing::Test {
protected:
    // Attaches the models and then empties both queues, since delivery needs models to deliver to.
    // It may be called again on a bound bridge, which one test uses to show that a second delivery
    // adds nothing.
    void bind() {
        bridge.bind(&graph.model, &graph.dashboardModel, &graph.accountGate);
        bridge.deliverPendingProjectPackageURLs();
        bridge.deliverPendingSystemNotificationDestinations();
    }

    testing::AppTestGraph graph;
    MirelMenuCommandBridge bridge;
};

TEST_F(MirelMenuCommandBridgeTest, PackagesOpenedBeforeTheDashboardAreQueuedOnceAndHandedOver) {
    // One good path is enough for true. The text file is dropped, and the third path normalizes to
    // /films/Launch.mirel, which is already queued, so three paths leave one entry.
    EXPECT_TRUE(bridge.requestOpenProjectPackages(
        {"/films/Launch.mirel", "/films/notes.txt", "/films/../films/Launch.mirel"}));
    // The extension is matched without regard to case, while the path keeps its own spelling in
    // the queue.
    EXPECT_TRUE(bridge.requestOpenProjectPackages({"/films/Product Tour.MIREL"}));
    EXPECT_EQ(
        bridge.pendingProjectPackageURLs(),
        (std::vector<std::filesystem::path>{"/films/Launch.mirel", "/films/Product Tour.MIREL"}));
    EXPECT_TRUE(graph.dashboardModel.pendingProjectPackageURLs().empty());

    bind();
    EXPECT_TRUE(bridge.pendingProjectPackageURLs().empty());
    EXPECT_EQ(
        graph.dashboardModel.pendingProjectPackageURLs(),
        (std::vector<std::filesystem::path>{"/films/Launch.mirel", "/films/Product Tour.MIREL"}));
    // The dashboard asked to come forward: no window is attached, so it asks to be opened.
    EXPECT_TRUE(graph.model.isDashboardPresented());

    bind();  // a second showing delivers nothing twice
    EXPECT_EQ(graph.dashboardModel.pendingProjectPackageURLs().size(), 2u);
}

// A later start's package never waits on a dashboard that is not on screen: a minimized or
// hidden dashboard is brought back before the package is handed over.
TEST_F(MirelMenuCommandBridgeTest, APackageFromALaterStartIsHandedToADashboardOnScreen) {
    QWidget dashboard;
    graph.model.attachDashboardWindow(&dashboard);
    bind();
    // The bridge stays bound through both rounds, so each package takes the direct way to the
    // dashboard instead of waiting in the bridge.
    for (const bool minimized : {true, false}) {
        if (minimized) {
            dashboard.showMinimized();
        } else {
            // The first round left the dashboard on screen, so hiding it here is a real change.
            dashboard.hide();
        }
        // Empties the dashboard's queue, so the path found below was handed over in this round and
        // is not left from the one before.
        graph.dashboardModel.discardProjectPackageOpenRequests();
        EXPECT_TRUE(bridge.requestOpenProjectPackages({"/films/Launch.mirel"}));
        // Qt counts a minimized window as visible, so this check decides the hidden round and the
        // next one decides the minimized round.
        EXPECT_TRUE(dashboard.isVisible());
        EXPECT_FALSE(dashboard.isMinimized());
        EXPECT_TRUE(graph.model.isDashboardPresented());
        EXPECT_EQ(graph.dashboardModel.pendingProjectPackageURLs(),
                  (std::vector<std::filesystem::path>{"/films/Launch.mirel"}));
    }
}

TEST_F(MirelMenuCommandBridgeTest, PathsThatAreNoPackagesAreRefusedAsAWhole) {
    // Each path fails in its own way: another extension, a file merely named mirel with no
    // extension, and a path that is not absolute. With nothing left to queue the answer is false,
    // whereas a list with one good path is accepted.
    EXPECT_FALSE(
        bridge.requestOpenProjectPackages({"/films/notes.txt", "/films/mirel", "relative.mirel"}));
    EXPECT_FALSE(bridge.requestOpenProjectPackages({}));
    EXPECT_TRUE(bridge.pendingProjectPackageURLs().empty());
}

TEST_F(MirelMenuCommandBridgeTest, NotificationDestinationsWaitForTheModelsAndArriveOnce) {
    const Destination exportResult{Destination::Kind::workspaceExport, "project_alpha", "job_1"};
    bridge.requestSystemNotificationDestination(exportResult);
    // An equal destination already waiting is not queued again, so one click reported twice leads
    // to one opening.
    bridge.requestSystemNotificationDestination(exportResult);
    EXPECT_EQ(bridge.pendingSystemNotificationDestinations().size(), 1u);

    bind();
    EXPECT_TRUE(bridge.pendingSystemNotificationDestinations().empty());
    // The open request carries just the project. The job travels separately, as a presentation
    // that the session model keeps under the project's id.
    EXPECT_EQ(graph.dashboardModel.pendingWorkspaceRequest(),
              std::optional(scene::OpenLibraryProjectRequest{"project_alpha", std::nullopt}));
    const auto presentation = graph.model.workspaceNotificationPresentation({"project_alpha"});
    // Stops the test here if there is no presentation, because the next check dereferences it.
    ASSERT_TRUE(presentation.has_value());
    EXPECT_EQ(presentation->target,
              workspace::MirelWorkspaceNotificationTarget::exportPanel("job_1"));
}

TEST_F(MirelMenuCommandBridgeTest, AWorkspaceNotificationDuringAProjectActionLeavesNothingBehind) {
    bind();
    graph.dashboardModel.setProjectActionState(
        ActionState::running(dashboard::DashboardViewModel::ProjectAction::importCopy));
    bridge.requestSystemNotificationDestination(
        {Destination::Kind::workspaceConversation, "project_alpha", std::nullopt});
    // A running action makes the bridge drop the request whole. Both halves are checked because a
    // presentation kept without its open request would still be there for a later opening of
    // project_alpha.
    EXPECT_FALSE(graph.dashboardModel.pendingWorkspaceRequest().has_value());
    EXPECT_FALSE(graph.model.workspaceNotificationPresentation({"project_alpha"}).has_value());
    graph.dashboardModel.setProjectActionState(ActionState::idle());
}

TEST_F(MirelMenuCommandBridgeTest, OtherDestinationsReachTheDashboardAndTheDesktop) {
    bind();
    std::vector<std::filesystem::path> revealed;
    // Records the path in place of showing a file on the desktop, so the test can compare it.
    bridge.setFileRevealer([&](const std::filesystem::path& file) { revealed.push_back(file); });
    // A spy records from its construction on, so both must exist before the first request is made.
    QSignalSpy requests(&bridge, &MirelMenuCommandBridge::dashboardRequested);
    QSignalSpy updates(&bridge, &MirelMenuCommandBridge::updateCheckRequested);
    bridge.requestSystemNotificationDestination({Destination::Kind::appMessage, "message_4", {}});
    bridge.requestSystemNotificationDestination({Destination::Kind::support, {}, {}});
    bridge.requestSystemNotificationDestination({Destination::Kind::updates, {}, {}});
    bridge.requestSystemNotificationDestination({Destination::Kind::revealFile, "/out/a.mp4", {}});
    // Four destinations give two dashboard requests; updates and the revealed file take other
    // routes. The count must hold before the entries are read by index.
    ASSERT_EQ(requests.count(), 2);
    EXPECT_EQ(requests.at(0).at(0).toString(), "mirel.dashboard.open-app-message");
    EXPECT_EQ(requests.at(0).at(1).toString(), "message_4");
    EXPECT_EQ(requests.at(1).at(0).toString(), "mirel.dashboard.open-support");
    EXPECT_EQ(updates.count(), 1);
    EXPECT_EQ(revealed, std::vector<std::filesystem::path>{"/out/a.mp4"});
}

TEST_F(MirelMenuCommandBridgeTest, ProjectActionsNeedAnIdleDashboard) {
    EXPECT_FALSE(bridge.canPerformProjectAction());  // not bound
    bind();
    EXPECT_TRUE(bridge.canPerformProjectAction());

    // One reason for the commands to change state: how to bring it about, how to take it back, and
    // whether project actions stay possible meanwhile.
    struct Case {
        const char* name;
        std::function<void()> apply;
        std::function<void()> undo;
        bool enabled;
    };
    auto& dashboard = graph.dashboardModel;
    // Each undo must restore the idle dashboard fully, since the next case relies on starting from
    // there and the loop checks it.
    const Case cases[] = {
        {"account sheet shown",
         [&] { graph.accountGate.setPresentedSheet(DashboardAccountPresentation::login); },
         [&] { graph.accountGate.setPresentedSheet(std::nullopt); }, false},
        {"workspace request pending",
         [&] {
             dashboard.setPendingWorkspaceRequest(
                 scene::OpenLibraryProjectRequest{"project_a", {}});
         },
         [&] { dashboard.consumePendingWorkspaceRequest(); }, false},
        {"project action running",
         [&] {
             dashboard.setProjectActionState(
                 ActionState::running(dashboard::DashboardViewModel::ProjectAction::moveToTrash));
         },
         [&] { dashboard.setProjectActionState(ActionState::idle()); }, false},
        {"project action failed",
         [&] {
             // A failed action does not block the commands as a running one does. This is the one
             // case that expects true, yet a validation signal is still required.
             dashboard.setProjectActionState(
                 ActionState::failed(dashboard::DashboardViewModel::ProjectAction::importCopy,
                                     AppSessionModel::internalFailure()));
         },
         [&] { dashboard.setProjectActionState(ActionState::idle()); }, true},
        {"creation from a device pending",
         [&] { graph.deviceCatalog.requestCreation(catalog::DeviceResourceSummary{}); },
         [&] { graph.deviceCatalog.dismissCreation(); }, false},
        {"creation template pending",
         [&] { dashboard.setPendingCreationTemplate(dashboard::DashboardTemplateSummary{}); },
         [&] { dashboard.setPendingCreationTemplate(std::nullopt); }, false},
    };
    QSignalSpy validation(&bridge, &MirelMenuCommandBridge::validationChanged);
    for (const Case& test : cases) {
        // Drops signals from the previous undo, which would otherwise satisfy the count below
        // without this case having sent one.
        validation.clear();
        test.apply();
        EXPECT_EQ(bridge.canPerformProjectAction(), test.enabled) << test.name;
        EXPECT_GT(validation.count(), 0) << test.name;
        test.undo();
        EXPECT_TRUE(bridge.canPerformProjectAction()) << test.name;
    }

    graph.library.addPackage("project_alpha");
    // The second callback calls done straight away, so nothing on the test's side holds up the
    // opening. The window id given to the first is not needed.
    graph.model.open(
        {"project_alpha", std::nullopt}, [](const WorkspaceWindowID&) {},
        [](const std::string&, std::function<void()> done) { done(); });
    EXPECT_FALSE(bridge.canPerformProjectAction());  // a workspace is opening
    // Opening ends through the event loop, so the flag is awaited rather than read at once.
    ASSERT_TRUE(testing::waitUntil([&] { return !graph.model.isOpeningWorkspace(); }));
    EXPECT_TRUE(bridge.canPerformProjectAction());
}

}  // namespace
}  // namespace mirel::app
