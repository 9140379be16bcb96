#include <gtest/gtest.h>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/App/Notifications/DashboardNotificationsPresenter.h"
#include "Mirel/Dashboard/Views/DashboardAccountPresenting.h"
#include "Mirel/Notifications/Messages/DashboardAppMessageModel.h"
#include "Mirel/Notifications/System/MirelSystemNotificationCoordinator.h"
#include "Mirel/Notifications/Views/DashboardNotificationPopover.h"
#include "Notifications/FakeSystemNotificationService.h"
#include "Workspace/WorkspaceEventLoop.h"

// The file's own namespace keeps its using-directive from reaching other sources.
namespace mirel::app::notificationspresentertest {
namespace {

using namespace mirel::notifications;

// Reports no session and no open sheet, and drops requests to present one, so nothing changes
// during the test.
class SignedOutAccount final : public dashboard::DashboardAccountPresenting {
public:
    bool isAuthenticated() const override { return false; }
    std::optional<dashboard::DashboardAccountPresentation> presentedSheet() const override {
        return std::nullopt;
    }
    void setPresentedSheet(std::optional<dashboard::DashboardAccountPresentation>) override {}
    void setPresentationAfterLogin(dashboard::DashboardAccountPresentation) override {}
};

// Both calls throw the login failure instead of returning an empty result, in agreement with the
// signed-out account.
class NoMessages final : public AppMessageServicing {
public:
    LoadAppMessagesResult loadAppMessages(const LoadAppMessagesRequest&, std::stop_token) override {
        throw account::AccountFailure::loginRequired();
    }
    MarkAppMessageReadResult markAppMessageRead(const MarkAppMessageReadRequest&,
                                                std::stop_token) override {
        throw account::AccountFailure::loginRequired();
    }
};

TEST(DashboardNotificationsPresenter, OpensAtTheTopTrailingCornerAndForgetsTheSelectionOnDismiss) {
    auto service = std::make_shared<notifications::testing::FakeSystemNotificationService>();
    MirelSystemNotificationCoordinator coordinator{
        SystemNotificationUseCases(service),
        SystemNotificationPrimerUseCases(
            std::make_shared<notifications::testing::FakePrimerStore>())};
    DashboardAppMessageModel inbox{AppMessageUseCases(std::make_shared<NoMessages>()), coordinator};
    SignedOutAccount account;
    QWidget host;
    host.resize(1200, 800);
    host.show();
    DashboardNotificationsPresenter presenter(host, inbox, account, [] { return false; });

    presenter.open();
    ASSERT_TRUE(presenter.isShown());
    DashboardNotificationPopover* popover = presenter.popover();
    const int margin = DashboardNotificationPopover::kShadowMargin;
    // The popover widget is larger than its visible panel by the shadow margin, so the margin is
    // added to get the panel's own edges. The right edge belongs at 1200 - 32 = 1168, and the top
    // at 56.
    EXPECT_EQ(popover->x() + margin + DashboardNotificationPopover::kWidth, 1200 - 32);
    EXPECT_EQ(popover->y() + margin, 56);
    EXPECT_TRUE(popover->state().requiresLogin);
    EXPECT_EQ(popover->summary(), "Signed Out");

    // The id is kept as the selection although the inbox has no such item, and the open popover
    // receives it in its state.
    presenter.openAppMessage("5");
    EXPECT_EQ(presenter.selectedItemID(), "5");
    EXPECT_EQ(popover->state().selectedItemID, "5");
    // Emitting the popover's signal takes the same path as its close button.
    Q_EMIT popover->dismissRequested();
    EXPECT_FALSE(presenter.isShown());
    EXPECT_EQ(presenter.selectedItemID(), std::nullopt);

    host.resize(1000, 800);
    // The position is worked out again on opening: with a host 1000 wide the right edge is 968, so
    // a position kept from the first opening would fail here.
    presenter.open();
    EXPECT_EQ(popover->x() + margin + DashboardNotificationPopover::kWidth, 1000 - 32);
}

}  // namespace
}  // namespace mirel::app::notificationspresentertest
