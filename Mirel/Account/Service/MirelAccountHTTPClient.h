#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Account/Service/AccountServicing.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelServiceConfiguration.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"

namespace mirel::account {

class AccountFailure;

// The one client of the web service. Calls run on the callers' worker threads and may overlap;
// the credential state (access token, session, generations, the refresh in flight) is guarded by
// one mutex that is never held across I/O, so every decision after a wait re-checks the
// generations. At most one token refresh runs per client, and the refresh lock
// "AccountSessionRefresh.lock" makes processes that share the stored session take turns.
class MirelAccountHTTPClient final : public AccountServicing {
public:
    enum class AuthorizationRequirement { anonymous, ifAvailable, required };

    struct SessionRefresh {
        MirelOAuthTokenPayload payload;
        StoredAccountSessionSecret secret;
    };

    // `lockFolder` holds "AccountSessionRefresh.lock" (the per-user "Mirel" folder).
    MirelAccountHTTPClient(MirelServiceConfiguration configuration,
                           std::shared_ptr<HTTPTransporting> transport,
                           std::shared_ptr<AccountSessionSecretStoring> secretStore,
                           std::shared_ptr<AccountSessionMetadataStoring> metadataStore,
                           std::filesystem::path lockFolder);
    ~MirelAccountHTTPClient() override;

    const MirelServiceConfiguration& configuration() const { return configuration_; }

    // Request core ---------------------------------------------------------------------------
    HTTPResponse perform(
        const std::string& method, const std::string& path, const QueryItems& queryItems,
        const std::optional<std::string>& body, const std::optional<std::string>& bearerToken,
        const std::optional<std::string>& idempotencyKey, std::stop_token stop,
        std::int64_t maximumResponseBytes = HTTPRequest::kDefaultMaximumResponseBytes);
    // The `data` of a successful envelope, or the status, decoding or business failure.
    static scene::JSONValue decodeEnvelope(const HTTPResponse& response);
    static AccountFailure httpFailure(const HTTPResponse& response);
    static AccountFailure businessFailure(const std::optional<std::string>& message);
    static std::optional<std::int64_t> retryAfter(const HTTPResponse& response);
    // A bearer-token call with the single refresh-and-retry after a 401.
    HTTPResponse performAuthorized(
        const std::string& method, const std::string& path, const QueryItems& queryItems,
        const std::optional<std::string>& body, const std::optional<std::string>& idempotencyKey,
        std::stop_token stop,
        std::int64_t maximumResponseBytes = HTTPRequest::kDefaultMaximumResponseBytes);

    // Tokens ---------------------------------------------------------------------------------
    std::optional<std::string> token(AuthorizationRequirement requirement, std::stop_token stop);
    std::string requiredToken(std::stop_token stop);
    std::string refreshAuthorizedAccessToken(const std::optional<std::string>& rejected,
                                             std::stop_token stop);
    static MirelOAuthTokenPayload exchangeOAuthToken(
        const MirelServiceConfiguration& configuration, HTTPTransporting& transport,
        const std::map<std::string, std::string>& fields,
        const std::optional<std::string>& requestID, std::stop_token stop);
    // The form body of a token exchange: fields sorted by name, each name and value encoded.
    static std::string formBody(const std::map<std::string, std::string>& fields);

    // Local session ----------------------------------------------------------------------------
    void clearLocalSession();
    std::optional<AccountUser> cachedUser() const;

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

    std::string uploadAvatar(const AccountAvatarUpload& upload, const std::string& requestID,
                             std::stop_token stop);

private:
    struct RefreshFlight;

    std::string refreshAccessToken(const std::optional<std::string>& rejected,
                                   std::stop_token stop);
    std::string finishRefresh(const SessionRefresh& refresh, std::uint64_t generation);
    SessionRefresh runRefresh(std::stop_token stop) const;
    bool accountSessionMarkerMatches(const std::string& sessionID) const;

    std::uint64_t beginCredentialReplacement();
    void endCredentialReplacement(std::uint64_t generation);
    StoredAccountSessionSecret install(const MirelOAuthTokenPayload& payload,
                                       const std::optional<std::string>& email,
                                       std::optional<std::uint64_t> expectedGeneration);
    void installInMemory(const SessionRefresh& refresh, std::uint64_t expectedGeneration);
    void discardInMemorySession();
    void discardInMemorySessionLocked();
    void clearLocalSessionIfCurrent(const std::optional<StoredAccountSessionSecret>& secret);
    void cacheAccountMetadata(const AccountUser& user, const std::string& sessionID);

    AccountUser fetchCurrentUser(const std::optional<std::string>& fallbackEmail,
                                 std::stop_token stop);
    LoginAccountResult signIn(const std::map<std::string, std::string>& fields,
                              const std::optional<std::string>& email, const std::string& requestID,
                              bool wechat, std::stop_token stop);
    UpdateAccountConnectionsResult mutateAccountConnection(
        const std::string& method, const std::string& path, const std::optional<std::string>& body,
        const std::string& requestID, const std::string& unknownMessage, std::stop_token stop);
    void rememberUser(const AccountUser& user,
                      const std::optional<StoredAccountSessionSnapshot>& snapshot);
    HTTPRequest baseRequest(const std::string& method, const std::string& url) const;

    const MirelServiceConfiguration configuration_;
    const std::shared_ptr<HTTPTransporting> transport_;
    const std::shared_ptr<AccountSessionSecretStoring> secretStore_;
    const std::shared_ptr<AccountSessionMetadataStoring> metadataStore_;
    const std::filesystem::path lockFolder_;

    mutable std::mutex mutex_;
    std::optional<std::string> accessToken_;
    std::optional<std::chrono::steady_clock::time_point> accessTokenExpiresAt_;
    std::optional<std::string> credentialSessionID_;
    std::optional<AccountUser> cachedUser_;
    std::shared_ptr<RefreshFlight> refreshTask_;
    std::optional<std::uint64_t> refreshTaskGeneration_;
    std::uint64_t credentialGeneration_ = 0;
    std::optional<std::uint64_t> credentialReplacementGeneration_;
};

// The product header fields every request to the service carries.
const HTTPHeaders& mirelProductHeaders();

}  // namespace mirel::account
