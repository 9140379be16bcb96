/*
 * Joins the request transport and the signed-in credentials into one client and holds the steps
 * its endpoints share. An endpoint describes a request as a ServiceCall; `send` passes it straight
 * to the transport or through the credentials, which supply the token and repeat the call after a
 * 401. The response then goes to the transport's `decodeData`, whose callback turns the envelope's
 * `data` into the value the endpoint needs. Session state and its locking stay in the credentials,
 * so nothing here takes a lock.
 */
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::account {

// `credentials_` keeps a reference to `transport_`, so the transport must be declared first in the
// class: members are built in declaration order and destroyed in reverse, which keeps the
// reference valid for the credentials' whole life.
MirelAccountHTTPClient::MirelAccountHTTPClient(
    MirelServiceConfiguration configuration, std::shared_ptr<HTTPTransporting> transport,
    std::shared_ptr<AccountSessionSecretStoring> secretStore,
    std::shared_ptr<AccountSessionMetadataStoring> metadataStore, std::filesystem::path lockFolder)
    : transport_(std::move(configuration), std::move(transport)),
      credentials_(transport_, std::move(secretStore), std::move(metadataStore),
                   std::move(lockFolder)) {}

MirelAccountHTTPClient::~MirelAccountHTTPClient() = default;

void MirelAccountHTTPClient::setSessionConfirmedObserver(std::function<void()> observer) {
    credentials_.setSessionConfirmedObserver(std::move(observer));
}

void MirelAccountHTTPClient::setSessionRefusedObserver(std::function<void()> observer) {
    credentials_.setSessionRefusedObserver(std::move(observer));
}

HTTPResponse MirelAccountHTTPClient::perform(const std::string& method, const std::string& path,
                                             const QueryItems& queryItems,
                                             const std::optional<std::string>& body,
                                             const std::optional<std::string>& bearerToken,
                                             const std::optional<std::string>& idempotencyKey,
                                             std::stop_token stop,
                                             std::int64_t maximumResponseBytes) {
    return transport_.perform(method, path, queryItems, body, bearerToken, idempotencyKey, stop,
                              maximumResponseBytes);
}

HTTPResponse MirelAccountHTTPClient::performAuthorized(
    const std::string& method, const std::string& path, const QueryItems& queryItems,
    const std::optional<std::string>& body, const std::optional<std::string>& idempotencyKey,
    std::stop_token stop, std::int64_t maximumResponseBytes) {
    // The lambda may run twice, the second time with a fresh token after a 401. Everything but the
    // token is captured unchanged, so the repeat carries the same body and idempotency key as the
    // first attempt.
    return credentials_.sendAuthorized(
        [&](const std::string& token) {
            return transport_.perform(method, path, queryItems, body, token, idempotencyKey, stop,
                                      maximumResponseBytes);
        },
        stop);
}

HTTPResponse MirelAccountHTTPClient::sendAuthorized(
    const std::function<HTTPResponse(const std::string&)>& send, std::stop_token stop) {
    return credentials_.sendAuthorized(send, stop);
}

AccountFailure MirelAccountHTTPClient::httpFailure(const HTTPResponse& response) {
    return MirelServiceTransport::httpFailure(response);
}

std::optional<std::string> MirelAccountHTTPClient::token(AuthorizationRequirement requirement,
                                                         std::stop_token stop) {
    return credentials_.token(requirement, stop);
}

std::string MirelAccountHTTPClient::requiredToken(std::stop_token stop) {
    return credentials_.requiredToken(stop);
}

void MirelAccountHTTPClient::clearLocalSession() {
    credentials_.clearLocalSession();
}

// Shared by the endpoints ----------------------------------------------------------------------

HTTPResponse MirelAccountHTTPClient::send(const ServiceCall& call, std::stop_token stop) {
    if (call.authorized) {
        return performAuthorized(call.method, call.path, {}, call.body, call.idempotencyKey, stop);
    }
    // An anonymous call sends no token, so a 401 here starts no refresh and comes back as an
    // ordinary response.
    return perform(call.method, call.path, {}, call.body, std::nullopt, call.idempotencyKey, stop);
}

// Each value becomes a JSON string; a body that needs another type of member has to be built by
// the endpoint itself.
std::string MirelAccountHTTPClient::jsonBody(
    std::initializer_list<std::pair<const char*, std::string>> members) {
    scene::JSONObject object;
    for (const auto& [key, value] : members) {
        object.set(key, scene::JSONValue(value));
    }
    return scene::LosslessJSONValueCodec::encode(scene::JSONValue(std::move(object)));
}

AccountUser MirelAccountHTTPClient::fetchCurrentUser(
    const std::optional<std::string>& fallbackEmail, std::stop_token stop) {
    // A read needs neither body nor idempotency key; the final `true` makes it an authorized call.
    // `fallbackEmail` is handed to the payload conversion for a user that comes without an email.
    const ServiceCall call{"GET", configuration().endpoints().currentUser, {}, {}, true};
    return MirelServiceTransport::decodeData(send(call, stop), [&](const scene::JSONValue& data) {
        return MirelUserPayload::fromJSON(data).accountUser(fallbackEmail, configuration());
    });
}

SendAccountEmailCodeResult MirelAccountHTTPClient::sendCode(const ServiceCall& call,
                                                            const std::string& email,
                                                            const std::string& requestID,
                                                            std::int64_t validSeconds,
                                                            std::stop_token stop) {
    // The service answers with a bare boolean, and false is a refusal rather than a decoding
    // error. Transport and envelope failures leave `decodeData` unchanged, so they are not
    // reported as rate limiting.
    if (!MirelServiceTransport::decodeData(send(call, stop), decodeBooleanPayload)) {
        throw AccountFailure(AccountFailure::Code::rateLimited,
                             accountServiceText("account.service.codeRateLimited"), true, true, 60,
                             accountServiceText("account.service.resendAfterWait"));
    }
    // Both deadlines count from one reading of the clock taken after the answer. With
    // `validSeconds` 300 and an answer at 12:00:00, the code expires at 12:05:00 and a new one may
    // be requested from 12:01:00.
    const AccountTime now = std::chrono::system_clock::now();
    return {email, requestID, now + std::chrono::seconds(validSeconds),
            now + std::chrono::seconds(60)};
}

}  // namespace mirel::account
