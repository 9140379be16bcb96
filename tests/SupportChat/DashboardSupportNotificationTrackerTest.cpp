/*
 * Feeds a notification tracker summary refreshes and visible updates directly, without a model,
 * and reads what it passes to a recording sink. The first update for an account records which
 * messages are known, and later ones notify about new replies. A refresh takes two steps,
 * refreshPlan() and then applyRefresh(), and the account may change in between.
 */
#include <gtest/gtest.h>

#include "Mirel/SupportChat/Models/DashboardSupportNotificationTracker.h"
#include "Mirel/Widgets/Localization.h"
#include "SupportChat/FakeSupportChatService.h"

namespace mirel::supportchat {
namespace {

using testing::conversation;
using testing::message;
using testing::RecordingNotifications;

using Fetch = DashboardSupportNotificationTracker::RefreshFetch;

class DashboardSupportNotificationTrackerTest : public ::testing::Test {
protected:
    DashboardSupportNotificationTrackerTest() {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        tracker.synchronize(std::string("user-1"));
    }
    // One test switches the shared language to Chinese, so it is put back for whatever runs next.
    ~DashboardSupportNotificationTrackerTest() override {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
    void refresh(std::optional<std::int64_t> last, std::vector<SupportMessage> page) {
        // The plan is taken before the result is applied, as it ties the refresh to the current
        // account.
        const auto plan = tracker.refreshPlan();
        tracker.applyRefresh(plan, Fetch{conversation(last), testing::pageOf(page, false)});
    }

    RecordingNotifications notifications;
    // Declared after the sink it points to, so it is destroyed first.
    DashboardSupportNotificationTracker tracker{&notifications};
};

TEST_F(DashboardSupportNotificationTrackerTest, OnlyNewUnreadStaffRepliesNotifyAfterTheBaseline) {
    refresh(2, {message(1), message(2)});  // existing unread replies: baseline only
    EXPECT_TRUE(notifications.scheduled.empty());
    // Messages 4, 5 and 6 are skipped as user, system and already read. Message 3 is blank, so it
    // notifies with a general text, and 7 notifies too.
    refresh(6, {message(3, SupportSender::staff, "  "), message(4, SupportSender::user),
                message(5, SupportSender::system), message(6, SupportSender::staff, "x", true),
                message(7, SupportSender::staff, "second")});
    ASSERT_EQ(notifications.scheduled.size(), 2u);
    EXPECT_EQ(notifications.scheduled[0].notificationID, "support-reply-3");
    EXPECT_EQ(notifications.scheduled[0].body, "Vexa sent you a reply.");
    EXPECT_EQ(notifications.scheduled[1].notificationID, "support-reply-7");
    // The latest id comes from the conversation, which says 6, although the page reaches 7.
    EXPECT_EQ(tracker.latestMessageID(), 6);
    // A visible update repeating known messages notifies nothing.
    tracker.processVisibleUpdate({message(7)}, conversation(7));
    EXPECT_EQ(notifications.scheduled.size(), 2u);
}

TEST_F(DashboardSupportNotificationTrackerTest, ChineseTextsFollowTheInterfaceLanguage) {
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const SupportReplyNotification notification =
        DashboardSupportNotificationTracker::notification(message(9, SupportSender::staff, ""));
    EXPECT_EQ(notification.title, "Vexa 回复了你");
    EXPECT_EQ(notification.body, "Vexa 给你回复了新消息。");
}

TEST_F(DashboardSupportNotificationTrackerTest, AnotherAccountStartsWithoutABaseline) {
    tracker.processVisibleUpdate({message(1)}, conversation(1));
    tracker.synchronize(std::string("user-2"));
    EXPECT_FALSE(tracker.knownMessageIDs());
    tracker.processVisibleUpdate({message(2)}, conversation(2));
    EXPECT_TRUE(notifications.scheduled.empty());
    // A refresh that finishes after a switch changes nothing.
    const auto plan = tracker.refreshPlan();
    // The plan belongs to user-2, so applying it under user-3 is ignored and no baseline appears.
    tracker.synchronize(std::string("user-3"));
    tracker.applyRefresh(plan, Fetch{conversation(5), testing::pageOf({message(5)}, false)});
    EXPECT_FALSE(tracker.knownMessageIDs());
    EXPECT_EQ(notifications.accounts.back(), std::optional<std::string>("user-3"));
}

TEST_F(DashboardSupportNotificationTrackerTest, NoNewestMessageAndAnEmptyPageKeepTheLatest) {
    refresh(4, {message(4)});
    // Neither the conversation nor the page supplies an id here, so the recorded 4 stays.
    refresh(std::nullopt, {});
    EXPECT_EQ(tracker.latestMessageID(), 4);
}

}  // namespace
}  // namespace mirel::supportchat
