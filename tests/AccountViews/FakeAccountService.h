/*
 * Stands in for the account service in tests: each overridden call runs on the caller's thread and
 * answers from a function the test has set, or with a fixed result or failure. Most overrides
 * count themselves and hand their request to the private call helper, which throws when no
 * function is set. Refresh and logout are the exceptions, with a harmless answer of their own. The
 * stop tokens are ignored, so a test that needs a cancelled call has to throw from its function.
 */
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServicing.h"

namespace mirel::account::testing {

// An account service whose answers the test sets; unset calls fail with serverUnavailable.
class FakeAccountService final : public AccountServicing {
public:
    // These functions are read without a lock; only the counters are atomic. Set them before the
    // code under test can call the service from another thread.
    std::function<SendAccountEmailCodeResult(const SendAccountEmailCodeRequest&)> onSendEmailCode;
    std::function<LoginAccountResult(const LoginAccountWithEmailCodeRequest&)> onLogin;
    // Takes no request, like onLogout, so neither fits the call helper and both are tested for
    // being set in their own override.
    std::function<RefreshAccountSessionResult()> onRefresh;
    std::function<LogoutAccountResult()> onLogout;
    std::function<StartAccountWechatLoginResult(const StartAccountWechatLoginRequest&)>
        onStartWechatLogin;
    std::function<PollAccountWechatLoginResult(const PollAccountWechatLoginRequest&)>
        onPollWechatLogin;
    std::function<LoginAccountResult(const LoginAccountWithWechatTicketRequest&)> onWechatTicket;
    std::function<LoadCurrentAccountUserResult(const LoadCurrentAccountUserRequest&)> onCurrentUser;
    std::function<UpdateAccountProfileResult(const UpdateAccountProfileRequest&)> onUpdateProfile;
    std::function<UpdateAccountConnectionsResult(const BindAccountWechatTicketRequest&)>
        onBindWechat;
    std::function<UpdateAccountConnectionsResult(const UnbindAccountEmailRequest&)> onUnbindEmail;
    std::function<DeleteAccountResult(const DeleteAccountRequest&)> onDeleteAccount;
    std::function<LoadAccountAvatarResult(const LoadAccountAvatarRequest&)> onLoadAvatar;
    // Raised before the function runs, so a call that throws is counted as well. Polls have their
    // own counter; avatar loads and the three calls that just throw are in neither.
    std::atomic<int> calls{0};
    // Kept apart so that repeated polling does not disturb an exact expectation on calls.
    std::atomic<int> polls{0};

    SendAccountEmailCodeResult sendEmailCode(const SendAccountEmailCodeRequest& request,
                                             std::stop_token) override {
        ++calls;
        return call(onSendEmailCode, request);
    }
    LoginAccountResult login(const LoginAccountWithEmailCodeRequest& request,
                             std::stop_token) override {
        ++calls;
        return call(onLogin, request);
    }
    // Without a function this answers as a guest instead of failing, so a test that does not care
    // about the session needs no setup for it.
    RefreshAccountSessionResult refreshSession(const RefreshAccountSessionRequest&,
                                               std::stop_token) override {
        ++calls;
        if (!onRefresh) {
            return {AccountSessionState::guest(), {}};
        }
        return onRefresh();
    }
    LogoutAccountResult logout(const LogoutAccountRequest& request, std::stop_token) override {
        ++calls;
        // Without a function the logout succeeds, and its result carries the ID of the request it
        // answers.
        return onLogout ? onLogout() : LogoutAccountResult{request.requestID, true, true};
    }
    StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest& request,
                                                   std::stop_token) override {
        ++calls;
        return call(onStartWechatLogin, request);
    }
    PollAccountWechatLoginResult pollWechatLogin(const PollAccountWechatLoginRequest& request,
                                                 std::stop_token) override {
        ++polls;
        return call(onPollWechatLogin, request);
    }
    LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest& request,
                                             std::stop_token) override {
        ++calls;
        return call(onWechatTicket, request);
    }
    LoadCurrentAccountUserResult currentUser(const LoadCurrentAccountUserRequest& request,
                                             std::stop_token) override {
        ++calls;
        return call(onCurrentUser, request);
    }
    // No function can be set for this call. It fails every time and is not counted, as with
    // bindEmail and unbindWechat.
    SendAccountBindingEmailCodeResult sendBindingEmailCode(
        const SendAccountBindingEmailCodeRequest&, std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult bindEmail(const BindAccountEmailRequest&,
                                             std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult unbindEmail(const UnbindAccountEmailRequest& request,
                                               std::stop_token) override {
        ++calls;
        return call(onUnbindEmail, request);
    }
    UpdateAccountConnectionsResult bindWechat(const BindAccountWechatTicketRequest& request,
                                              std::stop_token) override {
        ++calls;
        return call(onBindWechat, request);
    }
    UpdateAccountConnectionsResult unbindWechat(const UnbindAccountWechatRequest&,
                                                std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountProfileResult updateProfile(const UpdateAccountProfileRequest& request,
                                             std::stop_token) override {
        ++calls;
        return call(onUpdateProfile, request);
    }
    // Not counted, so a test's expectation on calls does not depend on whether a view happened to
    // load an avatar.
    LoadAccountAvatarResult loadAvatar(const LoadAccountAvatarRequest& request,
                                       std::stop_token) override {
        return call(onLoadAvatar, request);
    }
    DeleteAccountResult deleteAccount(const DeleteAccountRequest& request,
                                      std::stop_token) override {
        ++calls;
        return call(onDeleteAccount, request);
    }

private:
    // Built anew for each throw, with the same code and message whichever call fails.
    static AccountFailure unavailable() {
        return AccountFailure(AccountFailure::Code::serverUnavailable, "unavailable", true);
    }
    // Both types are deduced: Result from the function, Request from the function and the
    // argument, which must agree. Passing a function meant for another request therefore does not
    // compile. What the function throws goes through to the caller unchanged.
    template <typename Result, typename Request>
    static Result call(const std::function<Result(const Request&)>& handler,
                       const Request& request) {
        if (!handler) {
            throw unavailable();
        }
        return handler(request);
    }
};

}  // namespace mirel::account::testing
