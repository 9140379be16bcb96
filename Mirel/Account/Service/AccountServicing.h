/*
 * Sets out, as a purely virtual interface, the account operations that callers use without knowing
 * how they are carried out. Each one takes its request by reference and a stop token by value and
 * hands back a result by value, so an outcome is either a returned result or an exception.
 * AccountUseCases checks the arguments of most of them before forwarding.
 */
#pragma once

#include <stop_token>

#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account {

// The remote account operations the use cases and the account model call. Every operation
// blocks its (worker) caller, fails with AccountFailure and observes `stop`.
class AccountServicing {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~AccountServicing() = default;
    virtual SendAccountEmailCodeResult sendEmailCode(const SendAccountEmailCodeRequest&,
                                                     std::stop_token) = 0;
    virtual LoginAccountResult login(const LoginAccountWithEmailCodeRequest&, std::stop_token) = 0;
    virtual StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest&,
                                                           std::stop_token) = 0;
    // AccountUseCases has no wrapper for this call, nor for refreshSession, currentUser and
    // loadAvatar, so its request ID check does not run for them.
    virtual PollAccountWechatLoginResult pollWechatLogin(const PollAccountWechatLoginRequest&,
                                                         std::stop_token) = 0;
    // Returns the same result type as login, so a caller can handle both ways of signing in with
    // one path.
    virtual LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest&,
                                                     std::stop_token) = 0;
    virtual RefreshAccountSessionResult refreshSession(const RefreshAccountSessionRequest&,
                                                       std::stop_token) = 0;
    virtual LoadCurrentAccountUserResult currentUser(const LoadCurrentAccountUserRequest&,
                                                     std::stop_token) = 0;
    virtual SendAccountBindingEmailCodeResult sendBindingEmailCode(
        const SendAccountBindingEmailCodeRequest&, std::stop_token) = 0;
    // Binding and unbinding share one result type for e-mail and WeChat alike.
    virtual UpdateAccountConnectionsResult bindEmail(const BindAccountEmailRequest&,
                                                     std::stop_token) = 0;
    virtual UpdateAccountConnectionsResult unbindEmail(const UnbindAccountEmailRequest&,
                                                       std::stop_token) = 0;
    virtual UpdateAccountConnectionsResult bindWechat(const BindAccountWechatTicketRequest&,
                                                      std::stop_token) = 0;
    virtual UpdateAccountConnectionsResult unbindWechat(const UnbindAccountWechatRequest&,
                                                        std::stop_token) = 0;
    virtual UpdateAccountProfileResult updateProfile(const UpdateAccountProfileRequest&,
                                                     std::stop_token) = 0;
    virtual LoadAccountAvatarResult loadAvatar(const LoadAccountAvatarRequest&,
                                               std::stop_token) = 0;
    virtual LogoutAccountResult logout(const LogoutAccountRequest&, std::stop_token) = 0;
    virtual DeleteAccountResult deleteAccount(const DeleteAccountRequest&, std::stop_token) = 0;
};

}  // namespace mirel::account
