// The client's sign-in endpoints: email codes, email and WeChat sign-in, the session and its
// user, sign-out.

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"

namespace mirel::account {

namespace {

// What a refused sign-in grant shows: an expired WeChat ticket, an expired or a wrong code.
AccountFailure refusedSignIn(const AccountFailure& refusal, bool wechat) {
    using Code = AccountFailure::Code;
    if (wechat) {
        return AccountFailure(
            Code::sessionExpired, accountServiceText("account.service.wechatLoginExpired"), false,
            true, std::nullopt, accountServiceText("account.service.restartWechatLogin"));
    }
    const std::string message = AccountTextRules::lowercased(refusal.message);
    if (message.find("过期") != std::string::npos || message.find("expired") != std::string::npos) {
        return AccountFailure(Code::sessionExpired,
                              accountServiceText("account.service.codeExpired"), false, true,
                              std::nullopt, accountServiceText("account.service.requestNewCode"));
    }
    return AccountFailure(Code::invalidVerificationCode,
                          accountServiceText("account.service.codeIncorrect"), false, true,
                          std::nullopt, accountServiceText("account.service.reenterCode"));
}

}  // namespace

SendAccountEmailCodeResult MirelAccountHTTPClient::sendEmailCode(
    const SendAccountEmailCodeRequest& request, std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    return sendCode(
        {"POST", configuration().endpoints().emailCode, jsonBody({{"email", email}}), std::nullopt},
        email, request.requestID, 600, stop);
}

LoginAccountResult MirelAccountHTTPClient::signIn(const std::map<std::string, std::string>& fields,
                                                  const std::optional<std::string>& email,
                                                  const std::string& requestID, bool wechat,
                                                  std::stop_token stop) {
    const MirelAccountCredentials::Replacement replacement = credentials_.beginReplacement();
    MirelOAuthTokenPayload payload;
    try {
        payload = transport_.exchangeOAuthToken(fields, requestID, stop);
    } catch (const AccountFailure& failure) {
        if (failure.code != AccountFailure::Code::sessionExpired) {
            throw;
        }
        throw refusedSignIn(failure, wechat);
    }
    const StoredAccountSessionSecret secret =
        credentials_.install(payload, email, replacement.generation());
    const AccountUser user = fetchCurrentUser(email, stop);
    credentials_.adoptSignedInUser(user, replacement.generation(), secret.sessionID);
    return {user, requestID, std::chrono::system_clock::now()};
}

LoginAccountResult MirelAccountHTTPClient::login(const LoginAccountWithEmailCodeRequest& request,
                                                 std::stop_token stop) {
    const std::string email = AccountTextRules::normalizedEmailText(request.email);
    return signIn({{"grant_type", "mobile"},
                   {"mobile", "APP-EMAIL@" + email},
                   {"code", request.code},
                   {"scope", "server"}},
                  email, request.requestID, false, stop);
}

LoginAccountResult MirelAccountHTTPClient::loginWithWechatTicket(
    const LoginAccountWithWechatTicketRequest& request, std::stop_token stop) {
    return signIn({{"grant_type", "mobile"},
                   {"mobile", "APP-WX-TICKET@" + request.ticket},
                   {"scope", "server"}},
                  std::nullopt, request.requestID, true, stop);
}

StartAccountWechatLoginResult MirelAccountHTTPClient::startWechatLogin(
    const StartAccountWechatLoginRequest& request, std::stop_token stop) {
    const ServiceCall call{
        "POST", configuration().endpoints().wechatLoginStart, {}, request.requestID};
    return MirelServiceTransport::decodeData(send(call, stop),
                                             MirelWechatLoginStartPayload::fromJSON)
        .result(request.requestID, std::chrono::system_clock::now());
}

PollAccountWechatLoginResult MirelAccountHTTPClient::pollWechatLogin(
    const PollAccountWechatLoginRequest& request, std::stop_token stop) {
    const ServiceCall call{"POST", configuration().endpoints().wechatLoginStatus,
                           jsonBody({{"pollCredential", request.pollCredential},
                                     {"transactionId", request.transactionID}}),
                           std::nullopt};
    return MirelServiceTransport::decodeData(send(call, stop), [](const scene::JSONValue& data) {
        return MirelWechatLoginStatusPayload::fromJSON(data).result();
    });
}

AccountSessionState MirelAccountHTTPClient::signedInState(bool refreshFirst, std::stop_token stop) {
    const std::uint64_t generation = credentials_.generation();
    auto checkGeneration = [&] {
        if (credentials_.generationMoved(generation)) {
            throw AccountFailure::cancelled();
        }
    };
    const std::optional<StoredAccountSessionSnapshot> snapshot = credentials_.loadStoredSession();
    checkGeneration();
    if (!snapshot && !credentials_.hasAccessToken()) {
        return AccountSessionState::guest();
    }
    try {
        if (refreshFirst) {
            credentials_.refreshAccessToken(std::nullopt, stop);
            checkGeneration();
        }
        AccountUser user =
            fetchCurrentUser(snapshot ? snapshot->metadata.email : std::nullopt, stop);
        checkGeneration();
        credentials_.rememberUser(user, snapshot);
        return AccountSessionState::authenticated(user);
    } catch (const AccountFailure& failure) {
        if (!MirelAccountCredentials::endsSession(failure)) {
            throw;
        }
        checkGeneration();
        try {
            // The refused session is removed from storage, so the next start does not sign in
            // with it again. A refresh during this check rotated its refresh token but kept its
            // identifier: what is stored under that identifier now is the refused session. A
            // session stored under another identifier (a sign-in elsewhere) stays.
            std::optional<StoredAccountSessionSecret> refused =
                snapshot ? std::optional(snapshot->secret) : std::nullopt;
            if (refused) {
                const std::optional<StoredAccountSessionSnapshot> stored =
                    credentials_.loadStoredSession();
                if (stored && stored->secret.sessionID == refused->sessionID) {
                    refused = stored->secret;
                }
            }
            credentials_.clearLocalSessionIfCurrent(refused);
        } catch (const std::exception&) {
        }
        return AccountSessionState::guest();
    }
}

LoadCurrentAccountUserResult MirelAccountHTTPClient::currentUser(
    const LoadCurrentAccountUserRequest&, std::stop_token stop) {
    return {signedInState(false, stop)};
}

RefreshAccountSessionResult MirelAccountHTTPClient::refreshSession(
    const RefreshAccountSessionRequest&, std::stop_token stop) {
    try {
        AccountSessionState state = signedInState(true, stop);
        return {std::move(state), std::chrono::system_clock::now()};
    } catch (const AccountFailure& failure) {
        // Only the service's refusal of the session (handled above) signs the user out. When the
        // service cannot be reached or answers nothing usable, the stored session stays and is
        // reported as the last known user, offline.
        if (failure.code == AccountFailure::Code::cancelled || stop.stop_requested()) {
            throw;
        }
        const std::optional<StoredAccountSessionSnapshot> snapshot =
            credentials_.loadStoredSession();
        if (!snapshot || !snapshot->metadata.accountID) {
            throw;
        }
        std::optional<AccountUser> user = credentials_.cachedUser();
        if (!user || user->id != *snapshot->metadata.accountID) {
            user =
                AccountUser{*snapshot->metadata.accountID,  std::nullopt, snapshot->metadata.email,
                            snapshot->metadata.displayName, std::nullopt, std::nullopt};
        }
        return {AccountSessionState::authenticated(std::move(*user)),
                std::chrono::system_clock::now(), true};
    }
}

LogoutAccountResult MirelAccountHTTPClient::logout(const LogoutAccountRequest& request,
                                                   std::stop_token stop) {
    bool revoked = false;
    try {
        const std::string token = credentials_.requiredToken(stop);
        const HTTPResponse response = perform("DELETE", configuration().endpoints().tokenLogout, {},
                                              std::nullopt, token, request.requestID, stop);
        revoked = response.status >= 200 && response.status <= 299;
    } catch (const AccountFailure&) {
        revoked = false;
    }
    credentials_.clearLocalSession();
    return {request.requestID, true, revoked};
}

}  // namespace mirel::account
