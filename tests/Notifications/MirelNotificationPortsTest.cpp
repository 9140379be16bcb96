/*
 * Checks the adapters through which exports, agent conversations and the update check reach the
 * system notification coordinator. Each test hands an adapter a request in the caller's own form
 * and reads what arrives at the fake service, mainly the kind and the destination. Exports and
 * conversations are posted asynchronously and have to be waited for, while the update check blocks
 * its calling thread until it has a result.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Mirel/App/Notifications/MirelNotificationPorts.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::app {
namespace {

using mirel::workspace::testing::waitUntil;
using notifications::MirelSystemNotificationDestination;
using notifications::MirelSystemNotificationKind;

class NotificationPortsTest : public ::testing::Test {
protected:
    // Permission is granted before any test body runs, because the fake starts undecided. The
    // members are already built when this body executes.
    NotificationPortsTest() {
        service->setAuthorization(notifications::SystemNotificationAuthorizationStatus::authorized);
    }
    // Has to stay above the coordinator, whose initializer uses it; members are initialized in the
    // order of their declaration.
    std::shared_ptr<notifications::testing::FakeSystemNotificationService> service =
        std::make_shared<notifications::testing::FakeSystemNotificationService>();
    notifications::MirelSystemNotificationCoordinator coordinator{
        notifications::SystemNotificationUseCases(service),
        notifications::SystemNotificationPrimerUseCases(
            std::make_shared<notifications::testing::FakePrimerStore>())};
};

TEST_F(NotificationPortsTest, ACompletedExportPostsADesktopNotificationThatRevealsTheFile) {
    ExportSystemNotifications exports(coordinator);
    workspace::ScheduleSystemNotificationRequest request;
    request.notificationID = "export-completed-job-1";
    // Kinds reach this adapter as text and come out as enum values, so the spelling has to match
    // what the adapter recognizes.
    request.kind = "export_completed";
    request.title = "Export complete";
    request.body = "Demo was exported as Demo.mp4.";
    request.destination.kind = workspace::SystemNotificationDestination::Kind::revealFile;
    request.destination.file = "/home/ada/Movies/Demo.mp4";
    exports.schedule(request);
    ASSERT_TRUE(waitUntil([&] { return service->postedRequests().size() == 1u; }));
    const auto posted = service->postedRequests().front();
    EXPECT_EQ(posted.kind, MirelSystemNotificationKind::exportCompleted);
    EXPECT_EQ(posted.destination,
              MirelSystemNotificationDestination::revealFile("/home/ada/Movies/Demo.mp4"));

    // The same request is used again and still carries the file from the first export. The
    // destination kind decides which fields matter, so the leftover file must not show in the
    // result.
    request.notificationID = "export-failed-job-2";
    request.kind = "export_failed";
    request.destination.kind = workspace::SystemNotificationDestination::Kind::workspaceExport;
    request.destination.projectID = "project-1";
    request.destination.jobID = "job-2";
    exports.schedule(request);
    ASSERT_TRUE(waitUntil([&] { return service->postedRequests().size() == 2u; }));
    EXPECT_EQ(service->postedRequests().back().destination,
              MirelSystemNotificationDestination::workspaceExport("project-1", "job-2"));
}

TEST_F(NotificationPortsTest, AFinishedAgentTurnPostsADesktopNotificationForItsConversation) {
    auto conversations = std::make_shared<ConversationSystemNotifications>(coordinator);
    // Filled by position: id, kind, title, body, project, turn. Project and turn together form the
    // conversation destination checked below.
    conversations->schedule({"agent-completed-turn-7", "agent_completed", "Agent finished",
                             QString::fromUtf8("The scene is ready."), "project-1", "turn-7"});
    ASSERT_TRUE(waitUntil([&] { return service->postedRequests().size() == 1u; }));
    const auto posted = service->postedRequests().front();
    EXPECT_EQ(posted.kind, MirelSystemNotificationKind::agentCompleted);
    EXPECT_EQ(posted.body, "The scene is ready.");
    EXPECT_EQ(posted.destination,
              MirelSystemNotificationDestination::workspaceConversation("project-1", "turn-7"));
    // An unknown kind is dropped without an exception. Since nothing is expected to arrive, the
    // loop runs for a fixed time and the count must still be one.
    conversations->schedule({"x", "not_a_kind", "T", "B", "project-1", std::nullopt});
    mirel::workspace::testing::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(service->postedRequests().size(), 1u);
}

TEST_F(NotificationPortsTest, TheUpdateCheckPostsFromItsWorkerThread) {
    UpdateSystemNotifications updates(coordinator);
    bool posted = false;
    std::thread worker([&] {
        posted =
            updates.schedule({"update-available-2.0", "Mirel 2.0 is available", "Open Mirel."});
    });
    // The main thread is blocked here and runs no event loop, so the post has to complete without
    // its help or the join would never return. Joining also makes it correct to read the flag
    // afterwards without a lock.
    worker.join();
    EXPECT_TRUE(posted);
    // No waiting is needed: a true result means that the service already has the post. The request
    // names no destination, so the adapter supplies the updates one itself.
    EXPECT_EQ(
        service->postedRequests().front().destination,
        MirelSystemNotificationDestination::of(MirelSystemNotificationDestination::Kind::updates));
}

}  // namespace
}  // namespace mirel::app
