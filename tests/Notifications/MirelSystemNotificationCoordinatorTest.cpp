/*
 * Drives the coordinator on a test event loop, with a fake notification service and a fake primer
 * store in place of the real ones. Posting, permission reads and primer storage finish
 * asynchronously, so a test starts an operation, pumps the loop until the coordinator is idle, and
 * then checks its state and what the fakes recorded. The fixture shares both fakes with the
 * coordinator, which lets a test change the permission or make reads fail halfway through. The
 * primer shows only when an account, a context report, an undecided permission and the absence of
 * a stored outcome come together.
 */
#include <gtest/gtest.h>

#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::notifications {
namespace {

using mirel::workspace::testing::spin;
using mirel::workspace::testing::waitUntil;
using testing::FakePrimerStore;
using testing::FakeSystemNotificationService;
using Status = SystemNotificationAuthorizationStatus;
using namespace std::chrono_literals;

class CoordinatorTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeSystemNotificationService> service =
        std::make_shared<FakeSystemNotificationService>();
    std::shared_ptr<FakePrimerStore> store = std::make_shared<FakePrimerStore>();
    // Declared after both fakes because its initialiser uses them; it is also destroyed before the
    // fixture lets go of them.
    std::unique_ptr<MirelSystemNotificationCoordinator> coordinator =
        std::make_unique<MirelSystemNotificationCoordinator>(
            SystemNotificationUseCases(service), SystemNotificationPrimerUseCases(store));

    ScheduleSystemNotificationRequest request(std::string title = "New message") {
        return {"app-message-7", MirelSystemNotificationKind::appMessage, std::move(title), "Hello",
                MirelSystemNotificationDestination::appMessage("7")};
    }
    // Turns the callback into a return value by pumping the loop until it has run. An empty result
    // means that no answer came in time, which differs from false, a refused post.
    std::optional<bool> post(const ScheduleSystemNotificationRequest& r,
                             std::stop_token stop = {}) {
        std::optional<bool> posted;
        coordinator->schedule(
            r, [&posted](bool value) { posted = value; }, stop);
        EXPECT_TRUE(waitUntil([&] { return posted.has_value(); }));
        return posted;
    }
    // Waits for permission reads, permission requests and primer storage alike. A post may start a
    // permission read after its callback, so tests call this before they count inspections.
    void settle() {
        EXPECT_TRUE(waitUntil([&] {
            return !coordinator->isReadingOrRequestingAuthorization() &&
                   !coordinator->isPrimerTaskRunning();
        }));
    }
    // Signed in, context reported, nothing stored and the permission undecided.
    void reachPrimer() {
        // The account must come first: a context reported while signed out is dropped.
        coordinator->synchronize("account-1");
        coordinator->notificationContextDidBecomeAvailable();
        settle();
        ASSERT_TRUE(coordinator->presentsPrimer());
    }
};

TEST_F(CoordinatorTest, UndecidedPermissionRefusesPostingAndRereadsWithoutPrompting) {
    // A missing permission gives false but no failure message, whereas the empty title below gives
    // false with one.
    EXPECT_EQ(post(request()), false);
    settle();
    EXPECT_EQ(coordinator->failureMessage(), std::nullopt);
    EXPECT_EQ(coordinator->authorization()->status, Status::notDetermined);
    // The refused post made the coordinator learn the status, yet it never asked the user: only
    // requestAuthorization may do that.
    EXPECT_EQ(service->requests, 0);
    EXPECT_FALSE(coordinator->presentsPrimer());

    EXPECT_EQ(post(request("")), false);
    EXPECT_EQ(coordinator->failureMessage(), "系统通知内容无效。");
}

TEST_F(CoordinatorTest, SuccessfulPostRereadsOnlyAStaleCopy) {
    service->setAuthorization(Status::authorized);
    EXPECT_EQ(post(request()), true);
    settle();
    EXPECT_EQ(service->inspectionCount(), 2);  // the use case's and the refresh
    // The coordinator's copy already says authorized, so no refresh follows: 2 inspections plus
    // the use case's own make 3.
    EXPECT_EQ(post(request()), true);
    settle();
    EXPECT_EQ(service->inspectionCount(), 3);  // only the use case's

    std::stop_source cancelled;
    cancelled.request_stop();
    // A token stopped beforehand refuses the post although the permission is granted.
    EXPECT_EQ(post(request(), cancelled.get_token()), false);
}

TEST_F(CoordinatorTest, ListStopsWhenCancelledAndEmptyListFinishesAtOnce) {
    service->setAuthorization(Status::authorized);
    std::stop_source stop;
    bool finished = false;
    std::vector<ScheduleSystemNotificationRequest> requests;
    for (const char* id : {"1", "2", "3"}) {
        ScheduleSystemNotificationRequest r = request();
        r.notificationID = std::string("app-message-") + id;
        requests.push_back(r);
    }
    coordinator->schedule(requests, stop.get_token(), [&] { finished = true; });
    // The stop lets the first of the three requests through and holds back the other two. The
    // finish callback must still run, or the caller would wait forever.
    stop.request_stop();  // while the first is posted
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(service->postedRequests().size(), 1u);

    bool emptyFinished = false;
    coordinator->schedule({}, {}, [&] { emptyFinished = true; });
    // Checked without pumping the loop: an empty list has to call back before schedule returns.
    EXPECT_TRUE(emptyFinished);
}

TEST_F(CoordinatorTest, PrimerNeedsAccountContextNoOutcomeAndUndecidedPermissionInAnyOrder) {
    coordinator->notificationContextDidBecomeAvailable();  // signed out: ignored for good
    coordinator->synchronize("account-1");
    settle();
    EXPECT_FALSE(coordinator->presentsPrimer());
    coordinator->notificationContextDidBecomeAvailable();
    settle();
    EXPECT_TRUE(coordinator->presentsPrimer());

    coordinator->synchronize("account-1");  // same account keeps it
    settle();
    EXPECT_TRUE(coordinator->presentsPrimer());
    // Another account discards the context report, so the primer stays hidden until the context is
    // reported again.
    coordinator->synchronize("account-2");
    settle();
    EXPECT_FALSE(coordinator->presentsPrimer());
    coordinator->notificationContextDidBecomeAvailable();
    settle();
    EXPECT_TRUE(coordinator->presentsPrimer());

    service->setAuthorization(Status::denied);
    // The coordinator does not notice a permission changed outside it until the application
    // becomes active and the status is read again.
    coordinator->applicationDidBecomeActive();
    settle();
    EXPECT_FALSE(coordinator->presentsPrimer());
}

TEST_F(CoordinatorTest, PuttingThePrimerOffStoresDeferredForLaterRuns) {
    reachPrimer();
    coordinator->completePrimer(SystemNotificationPrimerChoice::deferred);
    // Hidden at once, before the outcome is stored; settle then waits for the write that the next
    // check reads.
    EXPECT_FALSE(coordinator->presentsPrimer());
    settle();
    EXPECT_EQ(store->storedCompletion()->choice, SystemNotificationPrimerChoice::deferred);
    coordinator->notificationContextDidBecomeAvailable();
    EXPECT_FALSE(coordinator->presentsPrimer());

    // A second coordinator on the same store plays the next launch: it has no memory of the choice
    // and can only learn it from the store.
    MirelSystemNotificationCoordinator nextRun{SystemNotificationUseCases(service),
                                               SystemNotificationPrimerUseCases(store)};
    nextRun.synchronize("account-1");
    nextRun.notificationContextDidBecomeAvailable();
    // settle watches the fixture's coordinator, not this one, and a primer that must not appear
    // gives nothing to wait for, so the loop simply runs for a fixed time.
    spin(200ms);
    EXPECT_FALSE(nextRun.presentsPrimer());
}

TEST_F(CoordinatorTest, EnablingStoresEnableRequestedAndWaitsForTheAnswer) {
    reachPrimer();
    // Holding the service keeps the request open, so that the state in between can be checked
    // before release lets the answer through.
    service->hold();
    coordinator->requestAuthorization();
    EXPECT_TRUE(coordinator->isRequestingAuthorization());
    EXPECT_FALSE(coordinator->presentsPrimer());
    coordinator->applicationDidBecomeActive();  // no second read while the request runs
    service->release();
    settle();
    EXPECT_FALSE(coordinator->isRequestingAuthorization());
    EXPECT_EQ(coordinator->authorization()->status, Status::authorized);
    EXPECT_EQ(store->storedCompletion()->choice, SystemNotificationPrimerChoice::enableRequested);
    EXPECT_FALSE(coordinator->presentsPrimer());
}

TEST_F(CoordinatorTest, RequestDoesNothingUnlessTheKnownPermissionIsUndecided) {
    coordinator->requestAuthorization();  // unknown
    EXPECT_FALSE(coordinator->isRequestingAuthorization());
    service->setAuthorization(Status::authorized);
    coordinator->applicationDidBecomeActive();
    settle();
    coordinator->requestAuthorization();
    EXPECT_FALSE(coordinator->isRequestingAuthorization());
    EXPECT_EQ(service->requests, 0);
}

TEST_F(CoordinatorTest, UnreadableOutcomeKeepsThePrimerHiddenAndIsReadAgain) {
    store->failReads = true;
    coordinator->synchronize("account-1");
    coordinator->notificationContextDidBecomeAvailable();
    settle();
    EXPECT_FALSE(coordinator->presentsPrimer());
    // A failed read is kept apart from "nothing stored": the primer stays hidden, and the user
    // sees no error.
    EXPECT_EQ(coordinator->failureMessage(), std::nullopt);
    store->failReads = false;
    // Synchronising the same account again repeats the failed read. The earlier context report
    // still counts, so the primer appears without a new one.
    coordinator->synchronize("account-1");
    settle();
    EXPECT_TRUE(coordinator->presentsPrimer());
}

}  // namespace
}  // namespace mirel::notifications
