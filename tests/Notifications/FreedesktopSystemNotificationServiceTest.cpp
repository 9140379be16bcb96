/*
 * Runs the freedesktop notification service against a test server on a private D-Bus session and
 * compares what the server received with what was scheduled. The tests cover the permission answer
 * with and without a server, one post per identifier, the route hints, the escaping of text and
 * the way back from a click to a destination. Signals cross the bus asynchronously, so expected
 * clicks are polled for, and clicks that must not arrive are given a fixed time to show up.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>

#include "Mirel/Notifications/System/FreedesktopSystemNotificationService.h"
#include "Notifications/TestNotificationServer.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::notifications {
namespace {

using mirel::workspace::testing::waitUntil;
using testing::TestNotificationServer;
using Destination = MirelSystemNotificationDestination;

class FreedesktopServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running at all, so without the private bus
        // nothing is posted to the user's real desktop.
        if (!testing::onPrivateNotificationBus()) {
            GTEST_SKIP() << "needs the private bus of run_with_notification_bus.sh";
        }
    }
    ScheduleSystemNotificationRequest request(Destination destination,
                                              std::string id = "export-failed-9") {
        return {std::move(id), MirelSystemNotificationKind::exportFailed, "Export failed",
                "The render stopped.", std::move(destination)};
    }
};

// No server object is created here, and that is the condition under test: the service reports
// denied instead of throwing, while posting does throw.
TEST_F(FreedesktopServiceTest, WithoutServerThePermissionReadsDenied) {
    FreedesktopSystemNotificationService service;
    EXPECT_EQ(service.inspectAuthorization().status, SystemNotificationAuthorizationStatus::denied);
    EXPECT_THROW(service.schedule(request(Destination::of(Destination::Kind::dashboard))),
                 std::exception);
}

TEST_F(FreedesktopServiceTest, PostsOncePerIdentifierWithRouteHintsAndRoutesClicks) {
    TestNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopSystemNotificationService service;
    const SystemNotificationAuthorization authorization = service.inspectAuthorization();
    EXPECT_EQ(authorization.status, SystemNotificationAuthorizationStatus::authorized);
    EXPECT_TRUE(authorization.soundsEnabled);

    const auto posted = request(Destination::workspaceExport("project-1", "job-9"));
    EXPECT_EQ(service.schedule(posted), "mirel.system.export-failed-9");
    // The second call returns the same identifier but posts nothing, so the server holds one
    // notification.
    EXPECT_EQ(service.schedule(posted), "mirel.system.export-failed-9");
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].summary, "Export failed");
    EXPECT_EQ(received[0].body, "The render stopped.");
    // The protocol lists actions as pairs of key and label. The key "default" is the one invoked
    // by clicking the notification itself, so its label can stay empty.
    EXPECT_EQ(received[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(received[0].hints.value("x-mirel-category").toString(), "mirel.system-notification");
    EXPECT_EQ(received[0].hints.value("x-mirel-thread").toString(), "mirel.system.export_failed");
    // The destination travels as a route name with up to two values, here the project and then the
    // job.
    EXPECT_EQ(received[0].hints.value("x-mirel-notification-route").toString(), "workspace_export");
    EXPECT_EQ(received[0].hints.value("x-mirel-notification-route-value").toString(), "project-1");
    EXPECT_EQ(received[0].hints.value("x-mirel-notification-route-context-value").toString(),
              "job-9");

    std::vector<Destination> clicks;
    QObject::connect(&service, &FreedesktopSystemNotificationService::clicked,
                     [&clicks](const Destination& destination) { clicks.push_back(destination); });
    // Only the default action counts as a click. This one is sent first, so if it were routed the
    // list compared below would hold two entries.
    server.click(received[0].id, QStringLiteral("other"));
    server.click(received[0].id);
    ASSERT_TRUE(waitUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks,
              (std::vector<Destination>{Destination::workspaceExport("project-1", "job-9")}));
    server.close(received[0].id);
    server.click(received[0].id);  // closed: forgotten
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time
    // before the count is checked.
    mirel::workspace::testing::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(clicks.size(), 1u);

    // Another client on the bus cannot fake a click.
    const auto second = request(Destination::of(Destination::Kind::support), "support-reply-2");
    service.schedule(second);
    // The forged signal needs the id of a notification that is still open; with the closed one it
    // would be ignored for the wrong reason.
    const uint secondID = server.received().back().id;
    QDBusMessage forged = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    forged << secondID << QString("default");
    // Path, interface, member and arguments all match a real click, so only the sender can tell
    // them apart.
    QDBusConnection::sessionBus().send(forged);
    mirel::workspace::testing::spin(std::chrono::milliseconds(200));
    EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(FreedesktopServiceTest, MarkupInTheTextReachesTheServerAsText) {
    TestNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopSystemNotificationService service;
    ScheduleSystemNotificationRequest posted = request(Destination::of(Destination::Kind::support));
    posted.title = "<b>Reply</b>";
    posted.body = "<img src='file:///etc/passwd'> & <a href=\"https://x\">x</a>";
    service.schedule(posted);
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].summary, "<b>Reply</b>");  // plain text by the protocol
    // The protocol allows markup in the body, so the service escapes angle brackets, ampersands
    // and double quotes there. Single quotes stay as they are.
    EXPECT_EQ(received[0].body,
              "&lt;img src='file:///etc/passwd'&gt; &amp; &lt;a "
              "href=&quot;https://x&quot;&gt;x&lt;/a&gt;");
}

TEST_F(FreedesktopServiceTest, AFailedPostCanBeTriedAgain) {
    TestNotificationServer server;
    ASSERT_TRUE(server.isRegistered());
    FreedesktopSystemNotificationService service;
    server.setFailNotify(true);
    const auto posted = request(Destination::of(Destination::Kind::support), "support-reply-1");
    EXPECT_THROW(service.schedule(posted), std::exception);
    server.setFailNotify(false);
    EXPECT_EQ(service.schedule(posted), "mirel.system.support-reply-1");
    // An identifier must be remembered only once its post has succeeded. If the failed attempt
    // were remembered too, the retry would return the identifier without posting and the server
    // would have received nothing.
    EXPECT_EQ(server.received().size(), 1u);
}

}  // namespace
}  // namespace mirel::notifications
