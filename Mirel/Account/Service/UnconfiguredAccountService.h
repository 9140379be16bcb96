/*
 * Stands in for a working account service behind the AccountServicing interface, so callers can
 * hold either one and need not ask whether a service address was configured. It has no fields, and
 * its answers do not depend on earlier calls, so the methods may be called in any order. A method
 * added to the interface needs a decision here: throw the shared failure, or return a harmless
 * signed-out answer.
 */
#pragma once

#include "Mirel/Account/Service/AccountServicing.h"

namespace mirel::account {

// Declaring the class is enough for a function that returns it by value; a file that calls
// notConfigured must include AccountFailure.h itself.
class AccountFailure;

// The account service of a build without a service address: nobody is signed in, and every
// call that would reach the service fails with serviceDisabled "此版本未配置 Mirel 账户服务。".
class UnconfiguredAccountService : public AccountServicing {
public:
    // Returns the failure instead of throwing it, and needs no instance, so other code can throw
    // or show the very same one.
    static AccountFailure notConfigured();

    SendAccountEmailCodeResult sendEmailCode(const SendAccountEmailCodeRequest&,
                                             std::stop_token) override;
    LoginAccountResult login(const LoginAccountWithEmailCodeRequest&, std::stop_token) override;
    StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest&,
                                                   std::stop_token) override;
    PollAccountWechatLoginResult pollWechatLogin(const PollAccountWechatLoginRequest&,
                                                 std::stop_token) override;
    LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest&,
                                             std::stop_token) override;
    // Does not throw: the answer is the guest state, whatever session the request describes.
    RefreshAccountSessionResult refreshSession(const RefreshAccountSessionRequest&,
                                               std::stop_token) override;
    LoadCurrentAccountUserResult currentUser(const LoadCurrentAccountUserRequest&,
                                             std::stop_token) override;
    SendAccountBindingEmailCodeResult sendBindingEmailCode(
        const SendAccountBindingEmailCodeRequest&, std::stop_token) override;
    UpdateAccountConnectionsResult bindEmail(const BindAccountEmailRequest&,
                                             std::stop_token) override;
    UpdateAccountConnectionsResult unbindEmail(const UnbindAccountEmailRequest&,
                                               std::stop_token) override;
    UpdateAccountConnectionsResult bindWechat(const BindAccountWechatTicketRequest&,
                                              std::stop_token) override;
    UpdateAccountConnectionsResult unbindWechat(const UnbindAccountWechatRequest&,
                                                std::stop_token) override;
    UpdateAccountProfileResult updateProfile(const UpdateAccountProfileRequest&,
                                             std::stop_token) override;
    LoadAccountAvatarResult loadAvatar(const LoadAccountAvatarRequest&, std::stop_token) override;
    // Does not throw either, so signing out can be completed in such a build.
    LogoutAccountResult logout(const LogoutAccountRequest&, std::stop_token) override;
    DeleteAccountResult deleteAccount(const DeleteAccountRequest&, std::stop_token) override;
};

}  // namespace mirel::account
