#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "Mirel/Account/Service/AccountServicing.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelAccountCredentials.h"
#include "Mirel/Account/Service/MirelServiceConfiguration.h"
#include "Mirel/Account/Service/MirelServiceTransport.h"

namespace mirel::account {

class AccountFailure;

// The one client of the web service. Calls run on the callers' worker threads and may overlap.
// It owns the request primitive (MirelServiceTransport) and the signed-in credentials with their
// refresh and locks (MirelAccountCredentials); its endpoints are grouped by concern in
// MirelAccountSignInEndpoints.cpp (codes, sign-in, session, sign-out) and
// MirelAccountProfileEndpoints.cpp (sign-in methods, profile, avatar, deletion), each built on
// `send` and the envelope decoding of the transport.
class MirelAccountHTTPClient final : public AccountServicing {
public:
    using AuthorizationRequirement = MirelAccountCredentials::AuthorizationRequirement;

    // `lockFolder` holds "AccountSessionRefresh.lock" (the per-user "Mirel" folder).
    MirelAccountHTTPClient(MirelServiceConfiguration configuration,
                           std::shared_ptr<HTTPTransporting> transport,
                           std::shared_ptr<AccountSessionSecretStoring> secretStore,
                           std::shared_ptr<AccountSessionMetadataStoring> metadataStore,
                           std::filesystem::path lockFolder);
    ~MirelAccountHTTPClient() override;

    const MirelServiceConfiguration& configuration() const { return transport_.configuration(); }
    // Called, on the calling worker's thread, each time the service confirms the signed-in
    // session (a granted refresh, a success answer to a call sent with its token).
    void setSessionConfirmedObserver(std::function<void()> observer);
    // Called, on the calling worker's thread, when the service refuses the signed-in session on
    // a call sent with its token (after the one refresh and repeat).
    void setSessionRefusedObserver(std::function<void()> observer);

    // Requests ---------------------------------------------------------------------------------
    HTTPResponse perform(
        const std::string& method, const std::string& path, const QueryItems& queryItems,
        const std::optional<std::string>& body, const std::optional<std::string>& bearerToken,
        const std::optional<std::string>& idempotencyKey, std::stop_token stop,
        std::int64_t maximumResponseBytes = HTTPRequest::kDefaultMaximumResponseBytes);
    // A bearer-token call with the single refresh-and-retry after a 401.
    HTTPResponse performAuthorized(
        const std::string& method, const std::string& path, const QueryItems& queryItems,
        const std::optional<std::string>& body, const std::optional<std::string>& idempotencyKey,
        std::stop_token stop,
        std::int64_t maximumResponseBytes = HTTPRequest::kDefaultMaximumResponseBytes);
    // `send` with the session's token, and once more with a fresh one after a 401; a refusal
    // after that repeat, or of the refresh, is reported to the session refused observer. For
    // calls not made with `perform` (a raw upload, a bounded download).
    HTTPResponse sendAuthorized(const std::function<HTTPResponse(const std::string&)>& send,
                                std::stop_token stop);
    // The `data` of a successful envelope, or the status, decoding or business failure.
    static scene::JSONValue decodeEnvelope(const HTTPResponse& response) {
        return MirelServiceTransport::decodeEnvelope(response);
    }
    static AccountFailure httpFailure(const HTTPResponse& response);

    // Tokens -----------------------------------------------------------------------------------
    std::optional<std::string> token(AuthorizationRequirement requirement, std::stop_token stop);
    std::string requiredToken(std::stop_token stop);
    void clearLocalSession();

    // AccountServicing -------------------------------------------------------------------------
    SendAccountEmailCodeResult sendEmailCode(const SendAccountEmailCodeRequest&,
                                             std::stop_token) override;
    LoginAccountResult login(const LoginAccountWithEmailCodeRequest&, std::stop_token) override;
    StartAccountWechatLoginResult startWechatLogin(const StartAccountWechatLoginRequest&,
                                                   std::stop_token) override;
    PollAccountWechatLoginResult pollWechatLogin(const PollAccountWechatLoginRequest&,
                                                 std::stop_token) override;
    LoginAccountResult loginWithWechatTicket(const LoginAccountWithWechatTicketRequest&,
                                             std::stop_token) override;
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
    LogoutAccountResult logout(const LogoutAccountRequest&, std::stop_token) override;
    DeleteAccountResult deleteAccount(const DeleteAccountRequest&, std::stop_token) override;

private:
    // One JSON call of an endpoint: anonymous, or with the bearer token and its refresh.
    struct ServiceCall {
        std::string method;
        std::string path;
        std::optional<std::string> body;
        std::optional<std::string> idempotencyKey;
        bool authorized = false;
    };
    // A change to the signed-in account, then the read-back of the user. Each sentence is a key
    // of the string tables.
    struct AccountChange {
        ServiceCall call;
        const char* outcomeUnknown;  // the call's answer was lost
        const char* outcomeAction;
        const char* readBackFailed;  // committed, but the user could not be read back
        const char* readBackAction;
        bool keepStoredEmail = false;  // the stored email stands in for a user without one
    };
    struct AccountChangeOutcome {
        AccountUser user;
        bool changed = false;
    };

    HTTPResponse send(const ServiceCall& call, std::stop_token stop);
    static std::string jsonBody(std::initializer_list<std::pair<const char*, std::string>> members);
    AccountUser fetchCurrentUser(const std::optional<std::string>& fallbackEmail,
                                 std::stop_token stop);
    // Sends a verification code; a refusal by the service means codes were asked too often.
    SendAccountEmailCodeResult sendCode(const ServiceCall& call, const std::string& email,
                                        const std::string& requestID, std::int64_t validSeconds,
                                        std::stop_token stop);
    LoginAccountResult signIn(const std::map<std::string, std::string>& fields,
                              const std::optional<std::string>& email, const std::string& requestID,
                              bool wechat, std::stop_token stop);
    AccountSessionState signedInState(bool refreshFirst, std::stop_token stop);
    AccountChangeOutcome commitAccountChange(const AccountChange& change, std::stop_token stop);
    UpdateAccountConnectionsResult changeConnection(ServiceCall call, const char* outcomeUnknown,
                                                    std::stop_token stop);
    std::string uploadAvatar(const AccountAvatarUpload& upload, const std::string& requestID,
                             std::stop_token stop);

    MirelServiceTransport transport_;
    MirelAccountCredentials credentials_;
};

}  // namespace mirel::account
