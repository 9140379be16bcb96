#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include <atomic>
#include <future>
#include <thread>

#include "AccountViews/AccountViewsTestUsers.h"
#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Models/DashboardAvatarPreparer.h"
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

// A community code service that answers only when the test releases it.
class HeldCommunityService final : public CommunityQRCodeServicing {
public:
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> calls{0};
    LoadCommunityQRCodeResult loadQRCode(const LoadCommunityQRCodeRequest&,
                                         std::stop_token) override {
        ++calls;
        gate.wait();
        return {};
    }
};

TEST(AccountModelSignIn, EmailSignInStaysVerifyingUntilTheWholeSignInHasFinished) {
    auto service = std::make_shared<FakeAccountService>();
    auto community = std::make_shared<HeldCommunityService>();
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr)),
        DashboardAccountCollaborators{
            std::make_shared<CommunityUseCases>(CommunityUseCases{community}), nullptr, nullptr}};
    service->onSendEmailCode = [](const SendAccountEmailCodeRequest& request) {
        return SendAccountEmailCodeResult{"ada@example.com", request.requestID, {}, {}};
    };
    std::atomic<int> logins{0};
    service->onLogin = [&logins](const LoginAccountWithEmailCodeRequest& request) {
        ++logins;
        return LoginAccountResult{ada(), request.requestID, {}};
    };
    model.presentAccount();
    model.sendEmailCode("ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction(); }));
    model.login("123456");
    ASSERT_TRUE(waitUntil([&] { return community->calls.load() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return model.isAuthenticated(); }));
    // Signed in, but the community code is still loading: the sign-in action still runs, so a
    // second press is refused instead of resending the spent code.
    EXPECT_TRUE(model.isPerformingAction());
    EXPECT_EQ(model.activeActionKind(), DashboardAccountActionKind::login);
    EXPECT_EQ(model.presentedSheet(), Presentation::login);
    model.login("123456");
    community->release.set_value();
    ASSERT_TRUE(waitUntil([&] { return !model.isPerformingAction(); }));
    EXPECT_EQ(model.presentedSheet(), Presentation::account);
    EXPECT_EQ(logins.load(), 1);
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

TEST_F(AccountModel, ALargeDownloadedAvatarIsScaledWhileDecodingPastTheImageLimit) {
    QImage picture(3000, 2000, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    // Under an 8 MiB limit the 24 MB full picture can no longer be decoded at once.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);
    ASSERT_TRUE(QImage::fromData(jpeg).isNull());
    AccountUser user = ada();
    user.avatarURL = "https://example.com/avatar.jpg";
    service->onLoadAvatar = [bytes = jpeg.toStdString()](const LoadAccountAvatarRequest& request) {
        return LoadAccountAvatarResult{request.avatarURL, bytes, "image/jpeg"};
    };
    service->onRefresh = [user] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(user), {}};
    };
    model.loadIfNeeded();
    const bool shown = waitUntil([&] { return !model.avatarImage().isNull(); });
    QImageReader::setAllocationLimit(limit);
    ASSERT_TRUE(shown);
    EXPECT_EQ(model.avatarImage().width(), 512);
    EXPECT_NEAR(model.avatarImage().height(), 341, 1);
    EXPECT_EQ(model.avatarRevision(), 1u);

    // Bytes that are no picture leave the placeholder.
    EXPECT_TRUE(DashboardAvatarPreparer::decodeDownloaded("not a picture").isNull());
}

TEST_F(AccountModel, AStoredSessionTheServiceCouldNotConfirmStaysSignedInOffline) {
    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}, true};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_TRUE(model.isOffline());
    EXPECT_FALSE(model.failure());
    // The service refusing the session later still signs out.
    model.startAction(
        DashboardAccountActionKind::other, [](std::stop_token) -> std::function<void()> {
            throw AccountFailure(AccountFailure::Code::sessionExpired, "expired", false);
        });
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(model.isAuthenticated());
    EXPECT_FALSE(model.isOffline());
}

TEST_F(AccountModel, AnOfflineSessionIsOnlineOnceTheServiceConfirmsIt) {
    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}, true};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.isOffline(); }));
    // The web client confirms the session from one of its workers.
    std::thread worker(model.sessionConfirmationReceiver());
    worker.join();
    ASSERT_TRUE(waitUntil([&] { return !model.isOffline(); }));
    EXPECT_TRUE(model.isAuthenticated());
    EXPECT_EQ(model.session().user->id, ada().id);
}

// A call the service refused makes the model check the session once: signed in while the service
// still accepts it, signed out when it refuses it there too (as a guest answer or as an expired
// session), and only that sign-out is to be told, once.
TEST_F(AccountModel, ASessionRefusedOnACallIsCheckedAndEndedWhenRefused) {
    for (const bool refusalThrows : {false, true}) {
        SCOPED_TRACE(refusalThrows ? "expired session" : "guest answer");
        auto account = std::make_shared<FakeAccountService>();
        DashboardAccountModel checked(
            std::make_shared<AccountUseCases>(account, CopyAccountIDUseCase(nullptr)));
        std::atomic<int> checks = 0;
        std::atomic<bool> accepts = true;
        account->onRefresh = [&] {
            ++checks;
            if (!accepts && refusalThrows) {
                throw AccountFailure(AccountFailure::Code::sessionExpired, "expired", false);
            }
            return RefreshAccountSessionResult{
                accepts ? AccountSessionState::authenticated(ada()) : AccountSessionState::guest(),
                {},
                false};
        };
        checked.loadIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return !checked.isLoading() && checked.isAuthenticated(); }));
        ASSERT_EQ(checks, 1);
        const auto refuse = [&] {
            std::thread worker(checked.sessionRefusalReceiver());
            worker.join();
        };
        refuse();
        ASSERT_TRUE(waitUntil([&] { return checks == 2; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(checked.isAuthenticated());
        EXPECT_FALSE(checked.sessionEndedByService());
        accepts = false;
        refuse();
        ASSERT_TRUE(waitUntil([&] { return !checked.isAuthenticated(); }));
        EXPECT_EQ(checks, 3);
        EXPECT_TRUE(checked.sessionEndedByService());
        // Told once: acknowledged, and a refusal while signed out checks and tells nothing.
        checked.acknowledgeSessionEnded();
        refuse();
        QCoreApplication::processEvents();
        EXPECT_EQ(checks, 3);
        EXPECT_FALSE(checked.sessionEndedByService());
    }
}

// A storm of refused calls from many threads at once checks the session once, and the sign-out
// that check ends in is told once.
TEST_F(AccountModel, AStormOfRefusedCallsChecksOnceAndTellsOnce) {
    std::atomic<int> checks = 0;
    std::atomic<bool> accepts = true;
    service->onRefresh = [&] {
        ++checks;
        return RefreshAccountSessionResult{
            accepts ? AccountSessionState::authenticated(ada()) : AccountSessionState::guest(),
            {},
            false};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.isAuthenticated(); }));
    int told = 0;
    bool wasTold = false;
    QObject::connect(&model, &DashboardAccountModel::changed, &model, [&] {
        told += model.sessionEndedByService() && !wasTold ? 1 : 0;
        wasTold = model.sessionEndedByService();
    });
    accepts = false;
    std::vector<std::thread> storm;
    for (int call = 0; call < 16; ++call) {
        storm.emplace_back(model.sessionRefusalReceiver());
    }
    for (std::thread& caller : storm) {
        caller.join();
    }
    ASSERT_TRUE(waitUntil([&] { return !model.isAuthenticated() && idle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(model.sessionEndedByService());
}

// Signing out oneself, or a first load that finds the stored session refused, is no session the
// service ended during the run: nothing is told.
TEST_F(AccountModel, OnlyASessionTheServiceEndsDuringTheRunIsTold) {
    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}, false};
    };
    model.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.isAuthenticated(); }));
    model.logout();
    ASSERT_TRUE(waitUntil([&] { return !model.isAuthenticated() && idle(); }));
    EXPECT_FALSE(model.sessionEndedByService());

    auto account = std::make_shared<FakeAccountService>();
    account->onRefresh = []() -> RefreshAccountSessionResult {
        throw AccountFailure(AccountFailure::Code::sessionExpired, "expired", false);
    };
    DashboardAccountModel starting(
        std::make_shared<AccountUseCases>(account, CopyAccountIDUseCase(nullptr)));
    starting.loadIfNeeded();
    ASSERT_TRUE(waitUntil([&] { return !starting.isLoading(); }));
    EXPECT_FALSE(starting.isAuthenticated());
    EXPECT_FALSE(starting.sessionEndedByService());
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
