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
    std::function<SendAccountEmailCodeResult(const SendAccountEmailCodeRequest&)> onSendEmailCode;
    std::function<LoginAccountResult(const LoginAccountWithEmailCodeRequest&)> onLogin;
    std::function<RefreshAccountSessionResult()> onRefresh;
    std::function<LogoutAccountResult()> onLogout;
    std::atomic<int> calls{0};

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
        return onLogout ? onLogout() : LogoutAccountResult{request.requestID, true, true};
    }
    StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest&,
                                                   std::stop_token) override {
        throw unavailable();
    }
    PollAccountWechatLoginResult pollWechatLogin(const PollAccountWechatLoginRequest&,
                                                 std::stop_token) override {
        throw unavailable();
    }
    LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest&,
                                             std::stop_token) override {
        throw unavailable();
    }
    LoadCurrentAccountUserResult currentUser(const LoadCurrentAccountUserRequest&,
                                             std::stop_token) override {
        throw unavailable();
    }
    SendAccountBindingEmailCodeResult sendBindingEmailCode(
        const SendAccountBindingEmailCodeRequest&, std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult bindEmail(const BindAccountEmailRequest&,
                                             std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult unbindEmail(const UnbindAccountEmailRequest&,
                                               std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult bindWechat(const BindAccountWechatTicketRequest&,
                                              std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountConnectionsResult unbindWechat(const UnbindAccountWechatRequest&,
                                                std::stop_token) override {
        throw unavailable();
    }
    UpdateAccountProfileResult updateProfile(const UpdateAccountProfileRequest&,
                                             std::stop_token) override {
        throw unavailable();
    }
    LoadAccountAvatarResult loadAvatar(const LoadAccountAvatarRequest&, std::stop_token) override {
        throw unavailable();
    }
    DeleteAccountResult deleteAccount(const DeleteAccountRequest&, std::stop_token) override {
        throw unavailable();
    }

private:
    static AccountFailure unavailable() {
        return AccountFailure(AccountFailure::Code::serverUnavailable, "unavailable", true);
    }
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
