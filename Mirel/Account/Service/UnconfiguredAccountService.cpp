/*
 * Answers account calls at once and without any network traffic, so the stop tokens are ignored
 * and no state is kept. Calls that need a server throw the one failure built by notConfigured;
 * refreshing, loading the current user and logging out return ordinary results instead, so code
 * that runs them needs no special case for this build.
 */
#include "Mirel/Account/Service/UnconfiguredAccountService.h"

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServiceText.h"

namespace mirel::account {

// Builds a new failure on each call, so both texts are looked up at the time of the failure. The
// message says what is wrong and the last argument what the user can do about it.
AccountFailure UnconfiguredAccountService::notConfigured() {
    return AccountFailure(AccountFailure::Code::serviceDisabled,
                          accountServiceText("account.service.notConfigured"), false, true,
                          std::nullopt, accountServiceText("account.service.useConfiguredBuild"));
}

SendAccountEmailCodeResult UnconfiguredAccountService::sendEmailCode(
    const SendAccountEmailCodeRequest&, std::stop_token) {
    throw notConfigured();
}
LoginAccountResult UnconfiguredAccountService::login(const LoginAccountWithEmailCodeRequest&,
                                                     std::stop_token) {
    throw notConfigured();
}
StartAccountWechatLoginResult UnconfiguredAccountService::startWechatLogin(
    const StartAccountWechatLoginRequest&, std::stop_token) {
    throw notConfigured();
}
PollAccountWechatLoginResult UnconfiguredAccountService::pollWechatLogin(
    const PollAccountWechatLoginRequest&, std::stop_token) {
    throw notConfigured();
}
LoginAccountResult UnconfiguredAccountService::loginWithWechatTicket(
    const LoginAccountWithWechatTicketRequest&, std::stop_token) {
    throw notConfigured();
}
// Gives the guest state stamped with the present time rather than throwing: having no session is
// the normal condition here, not an error.
RefreshAccountSessionResult UnconfiguredAccountService::refreshSession(
    const RefreshAccountSessionRequest&, std::stop_token) {
    return {AccountSessionState::guest(), std::chrono::system_clock::now()};
}
// Agrees with refreshSession, so both ways of asking for the session report a guest.
LoadCurrentAccountUserResult UnconfiguredAccountService::currentUser(
    const LoadCurrentAccountUserRequest&, std::stop_token) {
    return {AccountSessionState::guest()};
}
SendAccountBindingEmailCodeResult UnconfiguredAccountService::sendBindingEmailCode(
    const SendAccountBindingEmailCodeRequest&, std::stop_token) {
    throw notConfigured();
}
UpdateAccountConnectionsResult UnconfiguredAccountService::bindEmail(const BindAccountEmailRequest&,
                                                                     std::stop_token) {
    throw notConfigured();
}
UpdateAccountConnectionsResult UnconfiguredAccountService::unbindEmail(
    const UnbindAccountEmailRequest&, std::stop_token) {
    throw notConfigured();
}
UpdateAccountConnectionsResult UnconfiguredAccountService::bindWechat(
    const BindAccountWechatTicketRequest&, std::stop_token) {
    throw notConfigured();
}
UpdateAccountConnectionsResult UnconfiguredAccountService::unbindWechat(
    const UnbindAccountWechatRequest&, std::stop_token) {
    throw notConfigured();
}
UpdateAccountProfileResult UnconfiguredAccountService::updateProfile(
    const UpdateAccountProfileRequest&, std::stop_token) {
    throw notConfigured();
}
LoadAccountAvatarResult UnconfiguredAccountService::loadAvatar(const LoadAccountAvatarRequest&,
                                                               std::stop_token) {
    throw notConfigured();
}
// Has no session to end, so it does not fail. The request's own ID is handed back, which lets the
// caller match the answer to its request; the two flags are the same for every request.
LogoutAccountResult UnconfiguredAccountService::logout(const LogoutAccountRequest& request,
                                                       std::stop_token) {
    return {request.requestID, true, false};
}
DeleteAccountResult UnconfiguredAccountService::deleteAccount(const DeleteAccountRequest&,
                                                              std::stop_token) {
    throw notConfigured();
}

}  // namespace mirel::account
