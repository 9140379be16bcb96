/*
 * Drives the account model through whole flows: sign-in, binding, profile changes, deletion and
 * resource installation. Each test gives the fake service callbacks for the answers it needs,
 * calls the model, and waits with `waitUntil` for a state or a completion to arrive. Results are
 * checked in two places, the completion's own outcome and the model's published state, because
 * some failures reach one and not the other. Promises hold a fake operation open where a test has
 * to look at the model while it is busy.
 */
#include <gtest/gtest.h>

#include <future>

#include "AccountViews/AccountViewsTestUsers.h"
#include "AccountViews/FakeAccountService.h"
#include "Mirel/Account/Models/DashboardAccountModel.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Downloads/ResourceAccessSessionManaging.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::account::testing {
namespace {

using workspace::testing::waitUntil;
using Presentation = DashboardAccountPresentation;
using Phase = DashboardWechatLoginPhase;
using Code = AccountFailure::Code;
using namespace std::chrono_literals;

const std::string kToken(40, 't');

// Echoes the request's ID and expires in a minute, long enough that expiry doesn't end polling in
// the tests that use it unchanged.
StartAccountWechatLoginResult wechatStart(const StartAccountWechatLoginRequest& request) {
    return {kToken,
            kToken,
            "https://open.weixin.qq.com/connect/qrconnect?x=1",
            std::chrono::system_clock::now() + 60s,
            2,
            request.requestID};
}

// A controller stand-in: the catalog revision it answers, the sessions it reset, and an
// installation that reports progress and waits for the test.
class FakeResourceAccess final : public downloads::ResourceAccessSessionManaging,
                                 public scene::ResourceAccessInstalling {
public:
    scene::ResourceAccessCatalogSnapshot refreshResourceAccessCatalog(std::stop_token) override {
        if (failRefresh) {
            throw AccountFailure::invalidResponse();
        }
        return {revision, {}, {}};
    }
    downloads::ResourceAccessAuthorizationResult authorize(
        const downloads::ResourceAccessAuthorizationRequest&, std::stop_token) override {
        return {};
    }
    void resetSession() override { ++resets; }
    scene::ResourceInstallationResult installResource(
        const scene::ResourceAccessAuthorizationRequest& request, const ProgressHandler& progress,
        std::stop_token) override {
        {
            // The lock covers just the list and is released before the wait below.
            std::lock_guard lock(mutex);
            requestIDs.push_back(request.requestID);
        }
        // Reports 5 of 10 bytes before blocking, so the test has a progress value to observe while
        // the installation is still open.
        progress({request.resourceCode, 5, 10});
        // Blocks until the test sets `release`, so the model must run this away from the test's
        // thread. A promise gives out its future once, so one fake serves a single installation; a
        // second call would throw.
        release.get_future().wait();
        if (fail) {
            throw scene::ProjectOperationFailure(
                scene::ProjectOperationFailure::Code::resourceAccessDenied, "denied", false, true);
        }
        return {request.resourceCode, "1.0", true};
    }
    std::atomic<std::int64_t> revision{42};
    std::atomic<bool> failRefresh{false};
    std::atomic<int> resets{0};
    std::promise<void> release;
    bool fail = false;
    std::mutex mutex;
    std::vector<std::string> requestIDs;
};

class AccountFlows : public ::testing::Test {
protected:
    // Shortens the model's wait unit so that polling and delayed reads finish within a test.
    AccountFlows() { model.setWaitUnitForTesting(20ms); }

    // The assertion is inside a helper, so a failure returns from here but doesn't stop the
    // calling test. The refresh callback stays set afterwards; tests that need another answer
    // replace it.
    void signIn() {
        service->onRefresh = [] {
            return RefreshAccountSessionResult{AccountSessionState::authenticated(ada()), {}};
        };
        model.loadIfNeeded();
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading() && model.isAuthenticated(); }));
    }
    bool idle() const { return !model.isPerformingAction(); }

    std::shared_ptr<FakeAccountService> service = std::make_shared<FakeAccountService>();
    std::shared_ptr<FakeResourceAccess> resources = std::make_shared<FakeResourceAccess>();
    // Declared last, so it is destroyed before the fixture's pointers to the fakes. The same
    // resource fake is passed twice because it implements both collaborator interfaces.
    DashboardAccountModel model{
        std::make_shared<AccountUseCases>(service, CopyAccountIDUseCase(nullptr)),
        DashboardAccountCollaborators{nullptr, resources, resources}};
};

// Catches the result of one awaited action. The completion captures `this`, so the object must
// stay in place until the action has ended.
template <typename Value>
struct Awaited {
    std::optional<support::Outcome<Value>> outcome;
    DashboardAccountModel::Completion<Value> completion() {
        return [this](support::Outcome<Value> result) { outcome = std::move(result); };
    }
    // Call it once an outcome has arrived; the optional is dereferenced without a check. An
    // outcome holding a failure rethrows it from `get()`, and a success gives nullopt.
    std::optional<AccountFailure> failure() {
        try {
            outcome->get();
        } catch (const AccountFailure& failure) {
            return failure;
        }
        return std::nullopt;
    }
};

TEST_F(AccountFlows, WechatSignInWaitsForTheAgreementThenSignsIn) {
    service->onStartWechatLogin = wechatStart;
    std::atomic<int> pending{2};
    service->onPollWechatLogin = [&pending](const PollAccountWechatLoginRequest&) {
        // Counts 2, 1, 0: two polls answer pending and the third authorizes, which gives the three
        // polls expected below.
        if (pending-- > 0) {
            return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::pending, {}};
        }
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::authorized,
                                            std::string(40, 'k')};
    };
    service->onWechatTicket = [](const LoginAccountWithWechatTicketRequest& request) {
        // The ticket must be the one the poll handed out, carried over the pause for the
        // agreement.
        EXPECT_EQ(request.ticket, std::string(40, 'k'));
        return LoginAccountResult{ada(), request.requestID, {}};
    };
    // Signing in gives "Ada" and this gives "Ada L.", so the changed name proves that the later
    // profile read took place.
    service->onCurrentUser = [](const LoadCurrentAccountUserRequest&) {
        return LoadCurrentAccountUserResult{AccountSessionState::authenticated(ada("Ada L."))};
    };
    model.presentAccount();
    model.beginWechatLogin();
    EXPECT_EQ(model.wechatLoginPhase(), Phase::starting);
    EXPECT_EQ(model.activeActionKind(), DashboardAccountActionKind::wechatLogin);
    ASSERT_TRUE(
        waitUntil([&] { return model.wechatLoginPhase() == Phase::waitingForAuthorization; }));
    EXPECT_EQ(service->polls.load(), 3);
    // Authorized but not signed in: no action is running, yet the challenge and the action kind
    // remain until the user agrees.
    EXPECT_FALSE(model.isPerformingAction());
    EXPECT_TRUE(model.wechatLoginChallenge());
    EXPECT_EQ(model.activeActionKind(), DashboardAccountActionKind::wechatLogin);

    model.completeWechatLoginAfterAgreement();
    ASSERT_TRUE(waitUntil([&] { return model.wechatLoginPhase() == Phase::idle; }));
    EXPECT_TRUE(model.isAuthenticated());
    // Signing in leaves the account sheet open; it isn't dismissed with the challenge.
    EXPECT_EQ(model.presentedSheet(), Presentation::account);
    EXPECT_FALSE(model.wechatLoginChallenge());
    EXPECT_GE(resources->revision.load(), 0);
    // The delayed profile re-read replaces the user once.
    ASSERT_TRUE(waitUntil([&] { return model.session().user->displayName == "Ada L."; }));
}

TEST_F(AccountFlows, CancellingDropsTheTicketAndExpiryEndsPolling) {
    service->onStartWechatLogin = wechatStart;
    service->onPollWechatLogin = [](const PollAccountWechatLoginRequest&) {
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::authorized,
                                            std::string(40, 'k')};
    };
    model.presentAccount();
    model.beginWechatLogin();
    ASSERT_TRUE(
        waitUntil([&] { return model.wechatLoginPhase() == Phase::waitingForAuthorization; }));
    // Cancelling names the current generation of the login, read from the model just before.
    model.cancelWechatLogin(model.wechatLoginGeneration());
    EXPECT_EQ(model.wechatLoginPhase(), Phase::idle);
    // The ticket was dropped with the cancelled login, so agreeing afterwards must neither start
    // an action nor report a failure.
    model.completeWechatLoginAfterAgreement();
    EXPECT_FALSE(model.isPerformingAction());
    EXPECT_FALSE(model.failure());

    service->onStartWechatLogin = [](const StartAccountWechatLoginRequest& request) {
        auto start = wechatStart(request);
        // Expires after 100 ms while the poll below keeps answering pending, so expiry is what
        // ends this login.
        start.expiresAt = std::chrono::system_clock::now() + 100ms;
        return start;
    };
    service->onPollWechatLogin = [](const PollAccountWechatLoginRequest&) {
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::pending, {}};
    };
    model.beginWechatLogin();
    ASSERT_TRUE(waitUntil([&] { return model.failure().has_value(); }));
    EXPECT_EQ(model.failure()->message, "微信登录已过期，请重新扫码。");
    EXPECT_EQ(model.wechatLoginPhase(), Phase::idle);
    // Expiry has to release the action as well, or later account actions would be refused as busy.
    EXPECT_TRUE(idle());
}

TEST_F(AccountFlows, AwaitedActionsRefuseWhileBusyOrSignedOut) {
    Awaited<SendAccountBindingEmailCodeResult> code;
    // Nobody is signed in yet. The refusal arrives through the completion, and the zero call count
    // shows that the service was never asked.
    model.sendBindingEmailCodeAndWait("a@b.cn", {}, code.completion());
    ASSERT_TRUE(waitUntil([&] { return code.outcome.has_value(); }));
    EXPECT_EQ(code.failure()->message, "请先登录后管理账号绑定。");
    EXPECT_EQ(service->calls.load(), 0);

    signIn();
    std::promise<void> gate;
    // A shared future can be copied, which the callback needs because std::function requires
    // copyable captures.
    std::shared_future<void> open = gate.get_future().share();
    service->onUnbindEmail = [open](const UnbindAccountEmailRequest& request) {
        // Holds the first action open until the gate is set, so the second one meets a busy model.
        open.wait();
        return UpdateAccountConnectionsResult{ada(), request.requestID, true};
    };
    Awaited<AccountUser> first;
    Awaited<AccountUser> second;
    model.unbindEmailAndWait({}, first.completion());
    EXPECT_EQ(model.activeActionKind(), DashboardAccountActionKind::accountConnection);
    // Started while the unbinding waits. It is refused at once rather than queued: its completion
    // arrives before the gate opens.
    model.updateProfileAndWait("Ada", std::nullopt, {}, second.completion());
    ASSERT_TRUE(waitUntil([&] { return second.outcome.has_value(); }));
    EXPECT_EQ(second.failure()->message, "另一项账户操作正在进行。");
    // The refusal goes to the caller that was turned away; the model's own failure stays empty, so
    // the running action isn't shown as failed.
    EXPECT_FALSE(model.failure());
    gate.set_value();
    ASSERT_TRUE(waitUntil([&] { return first.outcome.has_value(); }));
    // The refused action must not have disturbed the first one, which still completes normally.
    EXPECT_TRUE(first.outcome->succeeded());
    EXPECT_TRUE(idle());
}

TEST_F(AccountFlows, AnUnknownProfileOutcomeIsReReadAndStillReported) {
    signIn();
    service->onUpdateProfile =
        [](const UpdateAccountProfileRequest&) -> UpdateAccountProfileResult {
        // The server may or may not have stored the change, so the model can't simply keep the old
        // profile.
        throw AccountFailure(Code::commitOutcomeUnknown,
                             "The profile update result can't be confirmed yet.", false);
    };
    service->onCurrentUser = [](const LoadCurrentAccountUserRequest&) {
        // What the model reads after the unknown outcome. "Grace" in the session below shows that
        // this answer was taken over.
        return LoadCurrentAccountUserResult{AccountSessionState::authenticated(ada("Grace"))};
    };
    Awaited<AccountUser> update;
    model.updateProfileAndWait("Grace", std::nullopt, {}, update.completion());
    ASSERT_TRUE(waitUntil([&] { return update.outcome.has_value(); }));
    // The re-read updates the session but doesn't turn the result into a success: both the
    // completion and the model still carry the unknown outcome.
    EXPECT_EQ(update.failure()->code, Code::commitOutcomeUnknown);
    EXPECT_EQ(model.failure()->code, Code::commitOutcomeUnknown);
    EXPECT_EQ(model.session().user->displayName, "Grace");
    EXPECT_TRUE(idle());
}

TEST_F(AccountFlows, ADeletionWhoseOutcomeIsUnknownSucceedsWhenTheAccountIsGone) {
    signIn();
    model.presentAccount();
    service->onDeleteAccount = [](const DeleteAccountRequest&) -> DeleteAccountResult {
        throw AccountFailure(Code::commitOutcomeUnknown, "注销结果暂时无法确认。", false);
    };
    // Replaces the answer that `signIn` used. After the unknown outcome the model refreshes the
    // session, and finding a guest counts as proof that the account is gone.
    service->onRefresh = [] {
        return RefreshAccountSessionResult{AccountSessionState::guest(), {}};
    };
    // Taken after signing in, so earlier resets don't count towards the one expected from the
    // deletion.
    const int resets = resources->resets.load();
    Awaited<void> deletion;
    model.deleteAccountAndWait({}, deletion.completion());
    ASSERT_TRUE(waitUntil([&] { return deletion.outcome.has_value(); }));
    EXPECT_TRUE(deletion.outcome->succeeded());
    EXPECT_FALSE(model.isAuthenticated());
    // The sheet opened above closes with the account, and the failure thrown by the service isn't
    // published.
    EXPECT_FALSE(model.presentedSheet());
    EXPECT_FALSE(model.failure());
    EXPECT_GT(resources->resets.load(), resets);
}

TEST_F(AccountFlows, ADeletionWhoseOutcomeIsUnknownFailsWhileTheAccountIsStillThere) {
    signIn();
    service->onDeleteAccount = [](const DeleteAccountRequest&) -> DeleteAccountResult {
        throw AccountFailure(Code::commitOutcomeUnknown, "注销结果暂时无法确认。", false);
    };
    service->onRefresh = [] {
        // The account still answers, so the deletion can't be taken as done. The new name shows
        // that the session was updated from this refresh even though the action failed.
        return RefreshAccountSessionResult{AccountSessionState::authenticated(ada("Still")), {}};
    };
    Awaited<void> again;
    model.deleteAccountAndWait({}, again.completion());
    ASSERT_TRUE(waitUntil([&] { return again.outcome.has_value(); }));
    EXPECT_EQ(again.failure()->code, Code::commitOutcomeUnknown);
    EXPECT_EQ(model.session().user->displayName, "Still");
}

TEST_F(AccountFlows, WechatBindingNeedsTheAuthorizationShownAndPollsUntilBound) {
    signIn();
    service->onStartWechatLogin = wechatStart;
    Awaited<AccountUser> refused;
    // The first callback stands for the interface that shows the challenge. Answering false means
    // it couldn't, and the binding ends before a single poll.
    model.bindWechatAndWait([](const DashboardWechatLoginChallenge&,
                               std::function<void(bool)> answer) { answer(false); },
                            {}, refused.completion());
    ASSERT_TRUE(waitUntil([&] { return refused.outcome.has_value(); }));
    EXPECT_EQ(refused.failure()->message, "无法显示微信绑定页面。");
    EXPECT_EQ(service->polls.load(), 0);

    std::atomic<int> answers{0};
    service->onPollWechatLogin = [&answers](const PollAccountWechatLoginRequest&) {
        // The first poll fails and the second authorizes, so one unreachable moment doesn't end
        // the binding.
        if (answers++ == 0) {
            throw AccountFailure(Code::serverUnavailable, "offline", true);
        }
        return PollAccountWechatLoginResult{PollAccountWechatLoginResult::Status::authorized,
                                            std::string(40, 'k')};
    };
    AccountUser bound = ada();
    // The expected state comes from this copy: `ada()` has no WeChat connection, so a true flag in
    // the session can come just from the binding's answer.
    bound.wechatBound = true;
    service->onBindWechat = [bound](const BindAccountWechatTicketRequest& request) {
        return UpdateAccountConnectionsResult{bound, request.requestID, true};
    };
    std::optional<DashboardWechatLoginChallenge> shown;
    Awaited<AccountUser> binding;
    model.bindWechatAndWait(
        [&shown](const DashboardWechatLoginChallenge& challenge, std::function<void(bool)> answer) {
            // Copies the challenge, since the reference may not outlive the call. Answering true
            // lets polling begin.
            shown = challenge;
            answer(true);
        },
        {}, binding.completion());
    ASSERT_TRUE(waitUntil([&] { return binding.outcome.has_value(); }));
    ASSERT_TRUE(binding.outcome->succeeded());
    EXPECT_TRUE(shown);
    EXPECT_EQ(model.session().user->wechatBound, true);
    EXPECT_FALSE(model.failure());
    // Binding shares the start and poll calls with signing in but leaves the sign-in phase at
    // idle.
    EXPECT_EQ(model.wechatLoginPhase(), Phase::idle);
}

TEST_F(AccountFlows, ResourceInstallationsPublishProgressUntilTheyEnd) {
    signIn();
    // Signing in also loads the catalog, and 42 is the revision the fake answers. Waiting for it
    // keeps that refresh out of the installation steps below.
    ASSERT_TRUE(waitUntil([&] { return model.resourceCatalogRevision() == 42; }));
    // Plants an old failure so that the check after `installResource` can show that starting an
    // installation clears it immediately.
    model.setResourceInstallationFailure(scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::resourceAccessDenied, "old", false, true));
    std::optional<support::Outcome<scene::ResourceInstallationResult>> result;
    model.installResource("phone", scene::ResourceAccessKind::device,
                          scene::ResourceAccessOperation::createProject,
                          [&result](auto outcome) { result = std::move(outcome); });
    EXPECT_FALSE(model.resourceInstallationFailure());
    // The fake is blocked in its wait at this point, so the entry can be read without racing the
    // end of the installation.
    ASSERT_TRUE(waitUntil([&] { return model.resourceInstallationProgress().contains("phone"); }));
    EXPECT_EQ(model.resourceInstallationProgress().at("phone").receivedByteCount, 5);
    resources->release.set_value();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->get().resourceCode, "phone");
    // The progress entry is already gone when the completion's result is seen.
    EXPECT_TRUE(model.resourceInstallationProgress().empty());
    EXPECT_EQ(resources->requestIDs.at(0).rfind("request_", 0), 0u);
    // "request_" takes 8 characters and the remaining 36 are the length of a UUID written with
    // hyphens.
    EXPECT_EQ(resources->requestIDs.at(0).size(), 44u);

    // A failing refresh sets the revision to 0; a guest resets the session and keeps it.
    resources->failRefresh = true;
    model.scheduleWechatProfileRefresh("nobody");  // harmless: wrong account
    model.logout();
    // Waits for both conditions, so the checks below run after the logout has finished and not
    // merely after the user has disappeared.
    ASSERT_TRUE(waitUntil([&] { return idle() && !model.isAuthenticated(); }));
    EXPECT_GE(resources->resets.load(), 1);
    // Logging out resets the resource session but leaves the last catalog revision in place.
    EXPECT_EQ(model.resourceCatalogRevision(), 42);
}

}  // namespace
}  // namespace mirel::account::testing
