/*
 * Drives the message model with a fake inbox, a fake notification service and a clock the test
 * moves by hand, and checks its phase, its messages and what it announces. Loads run away from the
 * test's thread, so a test starts one, waits until the model is idle and only then looks at the
 * result. What counts as new depends on the loads before it, so the order of the steps within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::notifications {
namespace {

using mirel::workspace::testing::waitUntil;
using Phase = DashboardNotificationPhase;
using namespace std::chrono_literals;

// The service's inbox, set by the test; a held gate makes loads wait.
class FakeAppMessageService final : public AppMessageServicing {
public:
    // Ignores the request and the stop token: it answers with the whole inbox as page 1, and a
    // cancelled load still waits for the gate. The load is counted before that wait, and the inbox
    // is read after it, so a change made while the gate is held shows up in the answer.
    LoadAppMessagesResult loadAppMessages(const LoadAppMessagesRequest&, std::stop_token) override {
        std::unique_lock lock(mutex_);
        ++loads_;
        // Waiting gives up the mutex, so the test can still change the inbox and open the gate.
        opened_.wait(lock, [this] { return !held_; });
        if (failLoads_) {
            throw account::AccountFailure(account::AccountFailure::Code::serverUnavailable,
                                          "Can't reach the Mirel account service right now.", true);
        }
        return {inbox_, 1, 100, static_cast<std::int64_t>(inbox_.size())};
    }
    // Records the identifier even when the inbox lacks it, so tests see every request sent. It
    // updates the inbox too, so that later loads agree with the mark, and it does not wait for the
    // gate.
    MarkAppMessageReadResult markAppMessageRead(const MarkAppMessageReadRequest& request,
                                                std::stop_token) override {
        const std::lock_guard lock(mutex_);
        marked_.push_back(request.messageID);
        for (AppMessage& message : inbox_) {
            if (message.id == request.messageID) {
                message.isRead = true;
            }
        }
        return {request.messageID, true};
    }

    void setInbox(std::vector<AppMessage> inbox) {
        const std::lock_guard lock(mutex_);
        inbox_ = std::move(inbox);
    }
    void setFailLoads(bool fail) {
        const std::lock_guard lock(mutex_);
        failLoads_ = fail;
    }
    void hold() {
        const std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            held_ = false;
        }
        // Wakes every waiting load, as a cancelled one and its replacement may both be held. The
        // lock is dropped first, so a woken load doesn't at once block on it.
        opened_.notify_all();
    }
    int loads() {
        const std::lock_guard lock(mutex_);
        return loads_;
    }
    std::vector<std::string> marked() {
        const std::lock_guard lock(mutex_);
        return marked_;
    }

private:
    // Guards all the fields below, which the test and running loads use from different threads.
    std::mutex mutex_;
    std::condition_variable opened_;
    std::vector<AppMessage> inbox_;
    std::vector<std::string> marked_;
    bool held_ = false;
    bool failLoads_ = false;
    int loads_ = 0;
};

// The title and content are made from the id, so a test can tell from a notification which message
// it came from.
AppMessage message(std::string id, bool isRead = false) {
    return {id,
            "Title " + id,
            "Content " + id,
            std::nullopt,
            std::chrono::system_clock::now() - 5min,
            isRead};
}

class AppMessageModelTest : public ::testing::Test {
protected:
    // Permission is granted up front, so that an announcement that doesn't appear can't be put
    // down to missing permission.
    AppMessageModelTest() {
        notifications->setAuthorization(SystemNotificationAuthorizationStatus::authorized);
    }
    // Waits for marking as well as loading, since opening a message can start a mark once its load
    // is done. The assertion ends only this helper, so after a timeout the test goes on and its
    // own checks run.
    void loaded() {
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && !model.isMarkingRead(); }));
    }
    std::vector<std::string> postedIDs() {
        std::vector<std::string> ids;
        for (const auto& request : notifications->postedRequests()) {
            ids.push_back(request.notificationID);
        }
        return ids;
    }

    std::shared_ptr<testing::FakeSystemNotificationService> notifications =
        std::make_shared<testing::FakeSystemNotificationService>();
    MirelSystemNotificationCoordinator coordinator{
        SystemNotificationUseCases(notifications),
        SystemNotificationPrimerUseCases(std::make_shared<testing::FakePrimerStore>())};
    std::shared_ptr<FakeAppMessageService> service = std::make_shared<FakeAppMessageService>();
    // The model reads this through its clock function, so adding to it ages the loaded data
    // without waiting. Members are built in the order declared, and the model comes last because
    // it needs the ones above.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    DashboardAppMessageModel model{AppMessageUseCases(service), coordinator,
                                   [this] { return now; }};
};

TEST_F(AppMessageModelTest, FirstLoadIsTheBaselineAndLaterUnreadMessagesAreAnnouncedOnce) {
    service->setInbox({message("1"), message("2")});
    model.synchronize("account-1");
    EXPECT_EQ(model.phase(), Phase::loading);
    EXPECT_TRUE(model.isPolling());
    loaded();
    EXPECT_EQ(model.phase(), Phase::loaded);
    EXPECT_EQ(model.unreadCount(), 2);
    EXPECT_TRUE(postedIDs().empty());

    // Of these four, 1 and 2 were in the baseline and 3 is new but already read, so only 4 is
    // announced.
    service->setInbox({message("4"), message("3", true), message("1"), message("2")});
    model.load(false);
    loaded();
    ASSERT_TRUE(waitUntil([&] { return postedIDs().size() == 1u; }));
    EXPECT_EQ(postedIDs(), std::vector<std::string>{"app-message-4"});
    const auto request = notifications->postedRequests().front();
    EXPECT_EQ(request.destination, MirelSystemNotificationDestination::appMessage("4"));
    EXPECT_EQ(request.title, "Title 4");
    EXPECT_EQ(request.body, "Content 4");

    // The same inbox again: 4 has been announced already, so the count stays at one.
    model.load(false);
    loaded();
    EXPECT_EQ(postedIDs().size(), 1u);

    // Signing out and back in makes the next load a baseline again.
    model.synchronize(std::nullopt);
    EXPECT_EQ(model.phase(), Phase::empty);
    EXPECT_TRUE(model.messages().empty());
    EXPECT_FALSE(model.isPolling());
    // Message 5 is new and unread, yet it isn't announced, because this load only sets the new
    // baseline.
    service->setInbox({message("5"), message("4")});
    model.synchronize("account-1");
    loaded();
    EXPECT_EQ(postedIDs().size(), 1u);
}

TEST_F(AppMessageModelTest, FailedLoadsShowErrorOnlyWhenLoudAndKeepMessages) {
    service->setFailLoads(true);
    model.synchronize("account-1");
    loaded();
    EXPECT_EQ(model.phase(), Phase::error);
    service->setFailLoads(false);
    service->setInbox({message("1")});
    model.load(true);
    loaded();
    service->setFailLoads(true);
    // A silent load that fails leaves the phase and the messages as they were, unlike the failed
    // first load above, which showed the error.
    model.load(false);
    loaded();
    EXPECT_EQ(model.phase(), Phase::loaded);
    EXPECT_EQ(model.messages().size(), 1u);
    EXPECT_TRUE(postedIDs().empty());  // the first success was the baseline
}

TEST_F(AppMessageModelTest, RefreshesOnlyStaleData) {
    service->setInbox({message("1")});
    model.synchronize("account-1");
    loaded();
    const int loads = service->loads();
    // Data is stale from 60 seconds on: at 59 nothing starts, and the one second added below
    // reaches the limit.
    now += 59s;
    model.refreshIfStale();
    EXPECT_FALSE(model.isLoading());
    now += 1s;
    model.refreshIfStale();
    EXPECT_TRUE(model.isLoading());
    loaded();
    EXPECT_EQ(service->loads(), loads + 1);
}

TEST_F(AppMessageModelTest, OpeningAMessageMarksItReadOnceListed) {
    service->setInbox({message("1")});
    model.synchronize("account-1");
    loaded();
    // Message 2 isn't in the model's list yet, so opening it has to load first and can mark it
    // read only after that.
    service->setInbox({message("2"), message("1")});
    model.openMessage("2");
    EXPECT_EQ(model.phase(), Phase::loading);
    loaded();
    EXPECT_EQ(service->marked(), std::vector<std::string>{"2"});
    EXPECT_TRUE(model.messages().front().isRead);
    EXPECT_EQ(model.pendingOpenedMessageID(), std::nullopt);

    model.openMessage("9");  // not on the first page: stays pending
    loaded();
    EXPECT_EQ(model.pendingOpenedMessageID(), "9");
    // Changing accounts drops the pending message, so it can't be opened for the wrong user.
    model.synchronize("account-2");
    EXPECT_EQ(model.pendingOpenedMessageID(), std::nullopt);
}

TEST_F(AppMessageModelTest, MarkReadSendsNothingForReadUnknownOrSignedOut) {
    service->setInbox({message("1", true), message("2")});
    // Only the first call made for message 2 after signing in may reach the service; this one, the
    // read message 1 and the unknown 7 send nothing.
    model.markRead("2");  // signed out
    model.synchronize("account-1");
    loaded();
    model.markRead("1");
    model.markRead("7");
    EXPECT_FALSE(model.isMarkingRead());
    model.markRead("2");
    model.markRead("2");  // dropped while the first runs
    loaded();
    EXPECT_EQ(service->marked(), std::vector<std::string>{"2"});
    EXPECT_EQ(model.unreadCount(), 0);
}

TEST_F(AppMessageModelTest, RetryCancelsASilentLoadAndShowsLoading) {
    service->setInbox({message("1")});
    model.synchronize("account-1");
    loaded();
    // Keeps the silent load running, so that the retry below arrives while it is still under way.
    service->hold();
    now += 60s;
    model.refreshIfStale();
    EXPECT_EQ(model.phase(), Phase::loaded);
    // The phase must turn to loading at once, although a load is already running; without taking
    // over from the silent one, the retry would show nothing.
    model.load(true);
    EXPECT_EQ(model.phase(), Phase::loading);
    service->setInbox({message("2"), message("1")});
    service->release();
    loaded();
    EXPECT_EQ(model.phase(), Phase::loaded);
    EXPECT_EQ(model.messages().size(), 2u);
}

// Days are whole ones, cut off rather than rounded up: 50 hours is 2 days and 26 hours is 1.
// Exactly 24 hours already counts as a day, and times ahead of now read "in".
TEST(RelativeTime, ShortUnitsInThePast) {
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(relativeTimeText(now - 5min, now), "5 min. ago");
    EXPECT_EQ(relativeTimeText(now - 3h, now), "3 hr. ago");
    EXPECT_EQ(relativeTimeText(now + 30s, now), "in 30 sec.");
    EXPECT_EQ(relativeTimeText(now - 24h, now), "1 day ago");
    EXPECT_EQ(relativeTimeText(now - 50h, now), "2 days ago");
    EXPECT_EQ(relativeTimeText(now + 26h, now), "in 1 day");
}

}  // namespace
}  // namespace mirel::notifications
