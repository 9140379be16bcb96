#include <gtest/gtest.h>

#include <future>

#include "AccountViews/AccountViewsTestUsers.h"
#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::account::testing {
namespace {

using workspace::testing::waitUntil;
using Presentation = DashboardAccountPresentation;

class AccountModel : public ::testing::Test {
protected:
    std::shared_ptr<FakeAccountService> service = std::make_shared<FakeAccountService>();
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr))};

    bool idle() const { return !model.isPerformingAction(); }
};

TEST_F(AccountModel, EmailSignInEndsOnThePresentationThatWaited) {
    service->onSendEmailCode = [](const SendAccountEmailCodeRequest& request) {
        return SendAccountEmailCodeResult{"ada@example.com", request.requestID, {}, {}};
    };
    service->onLogin = [](const LoginAccountWithEmailCodeRequest& request) {
        EXPECT_EQ(request.email, "ada@example.com");
        EXPECT_EQ(request.code, "123456");
        return LoginAccountResult{ada(), request.requestID, {}};
    };
    model.presentAccount();
    EXPECT_EQ(model.presentedSheet(), Presentation::login);
    EXPECT_EQ(model.presentationAfterLogin(), Presentation::account);
    model.sendEmailCode(" Ada@Example.com ");
    EXPECT_EQ(model.activeActionKind(), DashboardAccountActionKind::sendEmailCode);
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(model.verificationChallenge());
    EXPECT_EQ(model.verificationChallenge()->requestID.rfind("request_", 0), 0u);
    model.login("123456");
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_EQ(model.presentedSheet(), Presentation::account);
    EXPECT_FALSE(model.verificationChallenge());
    EXPECT_FALSE(model.failure());
}

TEST_F(AccountModel, ASupersededCodeRequestShowsNeitherAnswerNorFailure) {
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    service->onSendEmailCode =
        [gate](const SendAccountEmailCodeRequest&) -> SendAccountEmailCodeResult {
        gate.wait();
        throw AccountFailure(AccountFailure::Code::rateLimited, "too often", true);
    };
    model.setPresentedSheet(Presentation::login);
    model.sendEmailCode("a@b.cn");
    model.sendEmailCode("a@b.cn");  // refused as an action, but it raised the generation
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model.failure());
    EXPECT_FALSE(model.verificationChallenge());
    EXPECT_EQ(service->calls.load(), 1);
}

TEST_F(AccountModel, FailuresAreMappedAndAnExpiredSessionSignsOut) {
    model.startAction(
        DashboardAccountActionKind::other,
        [](std::stop_token) -> std::function<void()> { throw std::runtime_error("boom"); });
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    ASSERT_TRUE(model.failure());
    EXPECT_EQ(model.failure()->message, "账户服务暂时不可用。");
    EXPECT_EQ(model.failure()->suggestedAction, "稍后重试。");

    model.startAction(
        DashboardAccountActionKind::other,
        [](std::stop_token) -> std::function<void()> { throw AccountFailure::cancelled(); });
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model.failure());

    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    ASSERT_TRUE(model.isAuthenticated());
    model.presentAccount();
    EXPECT_EQ(model.presentedSheet(), Presentation::account);
    model.startAction(
        DashboardAccountActionKind::other, [](std::stop_token) -> std::function<void()> {
            throw AccountFailure(AccountFailure::Code::sessionExpired, "expired", false);
        });
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_EQ(model.presentedSheet(), Presentation::login);
    EXPECT_EQ(model.presentationAfterLogin(), Presentation::account);
    ASSERT_TRUE(model.failure());
}

TEST_F(AccountModel, LogoutClosesTheSheetAndTheFirstLoadRunsOnce) {
    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}};
    };
    model.loadIfNeeded();
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.isAuthenticated(); }));
    EXPECT_EQ(service->calls.load(), 1);
    model.presentAccount();
    model.logout();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_FALSE(model.presentedSheet());
    EXPECT_FALSE(dashboardAccountPresentationFromString("Login"));
    EXPECT_EQ(dashboardAccountPresentationFromString("projectAction"), Presentation::projectAction);
}

TEST_F(AccountModel, NotifiesOnlyOnRealChanges) {
    int notifications = 0;
    QObject::connect(&model, &DashboardAccountModel::changed, [&] { ++notifications; });
    model.setPresentedSheet(std::nullopt);
    model.setPresentationAfterLogin(Presentation::account);
    EXPECT_EQ(notifications, 0);
    model.setPresentedSheet(Presentation::login);
    EXPECT_EQ(notifications, 1);
}

}  // namespace
}  // namespace mirel::account::testing
