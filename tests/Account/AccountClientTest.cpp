/*
 * Drives the account HTTP client through sign-in, token refresh, offline starts, cancellation and
 * account changes, with real requests to a local service. Tests replace the answer of a route with
 * service.on, call the client, then check the result, the recorded requests and the two session
 * stores. Several tests build a second client on the same stores to play another process or a
 * restart. Access tokens live in a client's memory while the refresh secret is shared, and many
 * expectations rest on that difference.
 */
#include <httplib.h>

#include <atomic>
#include <future>
#include <thread>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"

namespace mirel::account::testing {
namespace {

using Code = AccountFailure::Code;

// Runs the call and returns the code of its AccountFailure. The value returned when nothing is
// thrown just completes the function: ADD_FAILURE has already failed the test, even where the
// caller expects a conflict. Other exception types pass through.
Code failureCode(const std::function<void()>& call) {
    try {
        call();
    } catch (const AccountFailure& failure) {
        return failure.code;
    }
    ADD_FAILURE() << "no failure";
    return Code::conflict;
}

using AccountClient = AccountClientFixture;

TEST_F(AccountClient, PerformSendsTheProductAndIdempotencyHeaders) {
    // An empty body is still a body, so this request declares a JSON content type; the next one
    // passes no body at all and must not.
    client->perform("POST", "/app/echo", {{"b", "2"}, {"a", std::nullopt}}, std::string(), "tok",
                    "request_abc", {});
    client->perform("GET", "/app/echo", {}, std::nullopt, std::nullopt, std::nullopt, {});
    const auto recorded = service.requestsTo("/app/echo");
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].header("X-VEXA-Product"), "mirel");
    EXPECT_EQ(recorded[0].header("X-VEXA-Entry-Source"), "mirel_desktop");
    EXPECT_EQ(recorded[0].header("X-VEXA-Channel"), "direct");
    EXPECT_EQ(recorded[0].header("Content-Type"), "application/json");
    EXPECT_EQ(recorded[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(recorded[0].header("Idempotency-Key"), "request_abc");
    // The idempotency key is also sent as the request ID, so one value identifies the call in both
    // headers.
    EXPECT_EQ(recorded[0].header("X-Request-ID"), "request_abc");
    EXPECT_EQ(recorded[1].header("Content-Type"), "");
    EXPECT_EQ(recorded[1].header("Authorization"), "");
    EXPECT_EQ(recorded[1].header("Idempotency-Key"), "");
    EXPECT_EQ(recorded[1].header("Accept"), "application/json");
}

TEST_F(AccountClient, StatusesAreAnswersNotFailures) {
    // perform hands back a 503 as an ordinary response. Turning statuses into failures is left to
    // the operations built on it, such as bindWechat.
    service.on("GET", "/app/teapot",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    EXPECT_EQ(client->perform("GET", "/app/teapot", {}, {}, {}, {}, {}).status, 503);
}

TEST_F(AccountClient, EmailSignInStoresTheSessionAndTheNormalisedUser) {
    const LoginAccountResult result =
        client->login({" Person@Example.COM\n", "123456", "request_login_1"}, {});
    EXPECT_EQ(result.user.id, "1234567890");
    EXPECT_EQ(result.user.email, "person@example.com");
    EXPECT_EQ(result.user.displayName, "Ada");
    const auto token = service.requestsTo("/oauth2/token");
    ASSERT_EQ(token.size(), 1u);
    // The form fields come in alphabetical order and the at signs are percent-encoded, so the
    // whole body can be compared as one string.
    EXPECT_EQ(token[0].body,
              "code=123456&grant_type=mobile&mobile=APP-EMAIL%40person%40example.com"
              "&scope=server");
    EXPECT_EQ(token[0].header("Authorization"), "Basic bWlyZWw6YWJj");
    EXPECT_EQ(token[0].header("X-Request-ID"), "request_login_1");
    // Sign-in sends its ID for tracing but no idempotency key, unlike the account changes further
    // down.
    EXPECT_EQ(token[0].header("Idempotency-Key"), "");

    const std::optional<StoredAccountSessionSecret> secret = secrets->load();
    ASSERT_TRUE(secret);
    const std::optional<StoredAccountSessionMetadata> stored = metadata->loadCurrent();
    ASSERT_TRUE(stored);
    // The two stores are linked by the session ID; without a match the metadata can't be
    // attributed to the secret.
    EXPECT_EQ(stored->sessionID, secret->sessionID);
    EXPECT_EQ(stored->accountID, "1234567890");
    EXPECT_EQ(stored->email, "person@example.com");

    // A second client (another process) finds the same user through the stored session.
    const LoadCurrentAccountUserResult other = makeClient()->currentUser({}, {});
    ASSERT_TRUE(other.state.user);
    EXPECT_EQ(other.state.user->id, "1234567890");
}

TEST_F(AccountClient, WrongAndExpiredCodesAreTold) {
    try {
        // An expired code and a wrong one are both refused, but the user needs different advice,
        // so code and message are checked for each.
        client->login({"a@b.cn", "000000", "request_login_2"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::sessionExpired);
        EXPECT_EQ(failure.message, "The verification code has expired.");
    }
    try {
        client->login({"a@b.cn", "111111", "request_login_3"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::invalidVerificationCode);
        EXPECT_EQ(failure.message, "The verification code is incorrect.");
    }
    // A failed sign-in must leave nothing behind that a later start would take for a session.
    EXPECT_FALSE(secrets->load());
}

TEST_F(AccountClient, GuestNeedsNoRequestAndAnEmailCodeRefusalIsARateLimit) {
    // With no stored secret the client can answer "guest" by itself, and the empty request list
    // proves that it does.
    EXPECT_FALSE(client->currentUser({}, {}).state.isAuthenticated());
    EXPECT_TRUE(service.requests().empty());
    // A successful status with the value false means that no mail was sent. There is no header to
    // read a delay from, so the client reports 60 seconds.
    service.on("POST", "/app/mail/code", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(envelope("false"), "application/json");
    });
    try {
        client->sendEmailCode({"a@b.cn", "request_code_1"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::rateLimited);
        EXPECT_EQ(failure.retryAfterSeconds, 60);
    }
    service.on("POST", "/app/mail/code", [](const httplib::Request&, httplib::Response& response) {
        response.status = 429;
        // Here the service names the delay itself, and its 30 seconds must win over the default of
        // 60.
        response.set_header("Retry-After", "30");
    });
    try {
        client->sendEmailCode({"a@b.cn", "request_code_2"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::rateLimited);
        EXPECT_EQ(failure.retryAfterSeconds, 30);
    }
}

TEST_F(AccountClient, A401IsRefreshedOnceAndRepeatedWithTheSameKey) {
    storeSession();
    // Loads an access token into the client's memory. It is then revoked on the service while the
    // client still believes it is valid, which is how the next call runs into a 401.
    client->currentUser({}, {});
    service.revokeAllAccessTokens();
    // Clears the first refresh from the record, so the counts below cover the unbind call alone.
    service.clearRequests();
    const UpdateAccountConnectionsResult result = client->unbindEmail({"request_unbind_1"}, {});
    EXPECT_TRUE(result.changed);
    const auto deletes = service.requestsTo("/app-user/bind/email");
    // The sequence is refused call, one token exchange, repeated call. The repeated key marks both
    // attempts as one change, while the differing Authorization headers show that the new token
    // was used.
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(deletes[0].header("Idempotency-Key"), "request_unbind_1");
    EXPECT_EQ(deletes[1].header("Idempotency-Key"), "request_unbind_1");
    EXPECT_NE(deletes[0].header("Authorization"), deletes[1].header("Authorization"));
    EXPECT_EQ(service.requestsTo("/oauth2/token").size(), 1u);

    // A second 401 ends as the mapped failure.
    service.on("DELETE", "/app-user/bind/email",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    // The route now refuses the fresh token as well, so the client has to give up and not go on
    // refreshing.
    EXPECT_EQ(failureCode([&] { client->unbindEmail({"request_unbind_2"}, {}); }),
              Code::sessionExpired);
}

TEST_F(AccountClient, ConcurrentCallersShareOneRefresh) {
    storeSession();
    // The delay keeps the first exchange open long enough for the other threads to arrive while it
    // is running.
    service.exchangeDelayMilliseconds = 200;
    std::vector<std::future<std::string>> tokens;
    for (int index = 0; index < 10; ++index) {
        tokens.push_back(
            std::async(std::launch::async, [this] { return client->requiredToken({}); }));
    }
    std::set<std::string> distinct;
    for (auto& token : tokens) {
        distinct.insert(token.get());
    }
    // Ten callers, one token and one exchange: late callers wait for the running refresh and take
    // its result. Separate refreshes would each rotate the refresh token.
    EXPECT_EQ(distinct.size(), 1u);
    EXPECT_EQ(service.tokenExchangeCount(), 1);
}

TEST_F(AccountClient, TwoProcessesRefreshingTakeTurnsWithTheRotatedToken) {
    storeSession();
    auto other = makeClient();
    // Slows the exchange so that the two clients' refreshes would overlap if nothing kept them
    // apart.
    service.exchangeDelayMilliseconds = 150;
    auto first = std::async(std::launch::async, [this] { return client->requiredToken({}); });
    auto second = std::async(std::launch::async, [&other] { return other->requiredToken({}); });
    const std::string firstToken = first.get();
    const std::string secondToken = second.get();
    EXPECT_TRUE(service.isValidAccessToken(firstToken));
    EXPECT_TRUE(service.isValidAccessToken(secondToken));
    // Two exchanges are right here, in contrast to the callers within one client: access tokens
    // are not shared between clients, so each has to obtain its own.
    EXPECT_EQ(service.tokenExchangeCount(), 2);
    // Each exchange sent the refresh token the previous one stored.
    const auto exchanges = service.requestsTo("/oauth2/token");
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_NE(exchanges[0].body, exchanges[1].body);
}

TEST_F(AccountClient, ARefreshMakesAMissingLockFolderPrivate) {
    storeSession();
    // Neither of the two folder levels exists yet, so the client has to create them before it can
    // take the refresh lock.
    const std::filesystem::path lockFolder = folder.path() / "Elsewhere" / "Mirel";
    MirelServiceConfiguration configuration(service.baseURL(), "mirel", "abc", 15,
                                            MirelServiceEndpoints{});
    MirelAccountHTTPClient separate(
        configuration, std::make_shared<CurlHTTPTransport>(service.certificateAuthorityFile()),
        secrets, metadata, lockFolder);
    EXPECT_TRUE(service.isValidAccessToken(separate.requiredToken({})));
    // Masking with all keeps just the read, write and execute bits. Owner-only access is 0700, so
    // a folder left at 0755 would fail.
    EXPECT_EQ(std::filesystem::status(lockFolder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(std::filesystem::is_regular_file(lockFolder / "AccountSessionRefresh.lock"));
}

TEST_F(AccountClient, TokensAreReusedUntilAMinuteBeforeExpiry) {
    storeSession();
    // With the one-minute margin, a lifetime of 61 seconds leaves one second of reuse, enough for
    // the immediate second call.
    service.accessTokenLifetime = 61;
    const std::string token = client->requiredToken({});
    EXPECT_EQ(client->requiredToken({}), token);
    service.accessTokenLifetime = 60;
    // A new client is needed because the first still holds its 61-second token. At 60 seconds the
    // token is inside the margin from the start, so the second call must fetch another.
    auto other = makeClient();
    const std::string shortToken = other->requiredToken({});
    EXPECT_NE(other->requiredToken({}), shortToken);
}

TEST_F(AccountClient, AnAccountSwitchElsewhereDiscardsTheTokenInMemory) {
    storeSession();
    const std::string first = client->requiredToken({});
    // Another process signs in as someone else: a new secret and metadata with a new session.
    auto other = makeClient();
    other->login({"b@c.cn", "123456", "request_login_4"}, {});
    // The token in memory has not expired, so expiry alone would not discard it. The client has to
    // notice that the stored session is no longer the one its token came from.
    const std::string next = client->requiredToken({});
    EXPECT_NE(next, first);
    EXPECT_EQ(service.tokenExchangeCount(), 3);  // refresh, sign-in, refresh of the new session
}

TEST_F(AccountClient, ARefusedSessionEndsAsGuestAndIsCleared) {
    const StoredAccountSessionSecret secret = storeSession();
    // A 400 from the token endpoint is a refusal of the refresh token itself, not an outage, so
    // the session can't be recovered.
    service.on("POST", "/oauth2/token",
               [](const httplib::Request&, httplib::Response& response) { response.status = 400; });
    EXPECT_FALSE(client->refreshSession({"test"}, {}).state.isAuthenticated());
    EXPECT_FALSE(secrets->load());
    EXPECT_FALSE(metadata->loadCurrent());
    // The same signed-out state is reported in two ways: a required token ends in a failure, while
    // an optional one is simply absent.
    EXPECT_EQ(failureCode([&] { client->requiredToken({}); }), Code::loginRequired);
    EXPECT_FALSE(client->token(MirelAccountHTTPClient::AuthorizationRequirement::ifAvailable, {}));
}

// The user endpoint refuses the session even after the one refresh and retry: the session, whose
// refresh token that refresh rotated, is removed from storage, and the next start is a guest's.
TEST_F(AccountClient, ASessionTheUserEndpointRefusesIsRemovedFromStorage) {
    storeSession();
    service.on("GET", "/app-user/info", [](const httplib::Request&, httplib::Response& response) {
        response.status = 401;
        response.set_content(R"({"msg":"token expired"})", "application/json");
    });
    EXPECT_FALSE(client->refreshSession({"firstLoad"}, {}).state.isAuthenticated());
    // One request with the first token and one after the refresh; a third would mean that the
    // client keeps retrying a refused session.
    EXPECT_EQ(service.requestsTo("/app-user/info").size(), 2u);
    EXPECT_FALSE(secrets->load());
    EXPECT_FALSE(metadata->loadCurrent());
    service.clearRequests();
    // A new client has no token in memory, so its guest answer depends on the stores alone. It
    // must not ask the user endpoint.
    EXPECT_FALSE(makeClient()->refreshSession({"firstLoad"}, {}).state.isAuthenticated());
    EXPECT_TRUE(service.requestsTo("/app-user/info").empty());
}

// Each time the service confirms the session (a granted refresh, a success answer to a call with
// its token) the client says so; a refusal confirms nothing.
TEST_F(AccountClient, TheServiceConfirmingTheSessionIsReported) {
    // An atomic counter keeps the count valid whichever thread the observer is called on.
    std::atomic<int> confirmations = 0;
    client->setSessionConfirmedObserver([&] { ++confirmations; });
    storeSession();
    client->requiredToken({});
    EXPECT_EQ(confirmations, 1);  // the refresh
    // The token from the refresh is reused, so this adds one confirmation, for the answer itself,
    // and not two.
    client->performAuthorized("GET", "/app-user/info", {}, std::nullopt, std::nullopt, {});
    EXPECT_EQ(confirmations, 2);
    service.on("GET", "/app/refused",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    // The 401 makes the client try a refresh, and the failing token endpoint then turns the call
    // into an exception.
    service.on("POST", "/oauth2/token",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    EXPECT_THROW(
        client->performAuthorized("GET", "/app/refused", {}, std::nullopt, std::nullopt, {}),
        AccountFailure);
    EXPECT_EQ(confirmations, 2);
}

// A call whose freshly granted token is refused again, or whose refresh is refused, reports the
// refusal; a call refused once and answered after the refresh, or a failing service, does not.
TEST_F(AccountClient, TheServiceRefusingTheSessionIsReported) {
    std::atomic<int> refusals = 0;
    client->setSessionRefusedObserver([&] { ++refusals; });
    storeSession();
    int answers = 0;
    service.on("GET", "/app/once", [&](const httplib::Request&, httplib::Response& response) {
        // Answers 401 to the first request and 200 from then on, so the call succeeds after its
        // refresh.
        response.status = answers++ == 0 ? 401 : 200;
        response.set_content(R"({"code":0,"data":true})", "application/json");
    });
    client->performAuthorized("GET", "/app/once", {}, std::nullopt, std::nullopt, {});
    service.on("GET", "/app/failing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    // A 503 comes back as a normal response and says nothing about the session, so it must not
    // count as a refusal.
    client->performAuthorized("GET", "/app/failing", {}, std::nullopt, std::nullopt, {});
    EXPECT_EQ(refusals, 0);
    service.on("GET", "/app/refused",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    // The fresh token is refused as well. The call still returns its 401 response without
    // throwing; the observer is what tells that the session was refused.
    client->performAuthorized("GET", "/app/refused", {}, std::nullopt, std::nullopt, {});
    EXPECT_EQ(refusals, 1);
    service.on("POST", "/oauth2/token",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    // This time the token endpoint refuses, so there is no fresh token to retry with and the call
    // throws, again with one report.
    EXPECT_THROW(
        client->performAuthorized("GET", "/app/refused", {}, std::nullopt, std::nullopt, {}),
        AccountFailure);
    EXPECT_EQ(refusals, 2);
}

TEST_F(AccountClient, AnUnreachableServiceAtStartKeepsTheStoredSessionOffline) {
    // A full sign-in is used instead of storeSession because the offline start needs the stored
    // user ID and address, which the minimal metadata is not given.
    client->login({"person@example.com", "123456", "request_login_1"}, {});
    const std::optional<StoredAccountSessionSecret> secret = secrets->load();
    ASSERT_TRUE(secret);
    // A restart (a new client on the same stored session) while the service refuses connections.
    MirelServiceConfiguration configuration("https://127.0.0.1:1/api", "mirel", "abc", 5, {});
    MirelAccountHTTPClient restarted(
        configuration, std::make_shared<CurlHTTPTransport>(service.certificateAuthorityFile()),
        secrets, metadata, folder.path() / "Mirel");
    // The connection fails, which proves nothing about the session, so the user is restored from
    // the stored metadata and marked as offline.
    const RefreshAccountSessionResult offline = restarted.refreshSession({"firstLoad"}, {});
    EXPECT_TRUE(offline.isOffline);
    ASSERT_TRUE(offline.state.user);
    EXPECT_EQ(offline.state.user->id, "1234567890");
    EXPECT_EQ(offline.state.user->email, "person@example.com");
    // The secret must be unchanged, or the next start with a working connection could not refresh.
    EXPECT_EQ(secrets->load(), secret);
    EXPECT_TRUE(metadata->loadCurrent());

    // A service that answers but fails keeps it too; only its refusal of the session ends it.
    service.on("POST", "/oauth2/token",
               [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    // Each new client starts without an access token, so it has to go to the token endpoint and
    // meet the answer set just above.
    const RefreshAccountSessionResult failing = makeClient()->refreshSession({"firstLoad"}, {});
    EXPECT_TRUE(failing.isOffline);
    EXPECT_TRUE(failing.state.isAuthenticated());
    EXPECT_EQ(secrets->load(), secret);
    service.on("POST", "/oauth2/token",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    const RefreshAccountSessionResult refused = makeClient()->refreshSession({"firstLoad"}, {});
    EXPECT_FALSE(refused.isOffline);
    EXPECT_FALSE(refused.state.isAuthenticated());
    EXPECT_FALSE(secrets->load());

    // With nothing stored, an unreachable service is simply signed out.
    const RefreshAccountSessionResult nobody = restarted.refreshSession({"firstLoad"}, {});
    // This relies on the refusal above having emptied the shared stores. Offline describes a kept
    // session that couldn't be checked, so it stays false for a guest.
    EXPECT_FALSE(nobody.isOffline);
    EXPECT_FALSE(nobody.state.isAuthenticated());
}

TEST_F(AccountClient, SlowAnswersCanBeCancelledAndTimeOut) {
    service.on("GET", "/app/slow", [](const httplib::Request&, httplib::Response& response) {
        // The answer takes 1.5 seconds: long enough to cancel while waiting and longer than the
        // one-second timeout used below.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content(envelope("true"), "application/json");
    });
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return failureCode(
            [&] { client->perform("GET", "/app/slow", {}, {}, {}, {}, stop.get_token()); });
    });
    // Gives the request time to get under way, so the stop interrupts a running transfer and not
    // one that has yet to begin.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.request_stop();
    EXPECT_EQ(call.get(), Code::cancelled);

    // One second is less than the handler's 1.5, so this client gives up by itself. A timeout is
    // reported as an unavailable service with network advice, not as a cancellation.
    auto impatient = makeClient(1);
    try {
        impatient->perform("GET", "/app/slow", {}, {}, {}, {}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::serverUnavailable);
        EXPECT_EQ(failure.suggestedAction, "Check your network connection and try again.");
    }
    std::stop_source already;
    already.request_stop();
    service.clearRequests();
    // A token that is already stopped has to prevent the request, not just discard its answer,
    // hence the check for an empty record.
    EXPECT_EQ(failureCode([&] {
                  client->perform("GET", "/app/slow", {}, {}, {}, {}, already.get_token());
              }),
              Code::cancelled);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountClient, AnUnreachableServiceIsServerUnavailable) {
    MirelServiceConfiguration configuration("https://127.0.0.1:1/api", "mirel", "abc", 5, {});
    MirelAccountHTTPClient offline(
        configuration, std::make_shared<CurlHTTPTransport>(service.certificateAuthorityFile()),
        secrets, metadata, folder.path() / "Mirel");
    // A refused connection has no HTTP status, yet callers still get an AccountFailure with a
    // usable code.
    EXPECT_EQ(failureCode([&] {
                  offline.sendEmailCode({"a@b.cn", "request_x_1"}, {});
              }),
              Code::serverUnavailable);
    // Logout still forgets the session on this device.
    storeSession();
    // Logout does not throw when the service can't be reached. It reports the two halves
    // separately: the local session is gone, the one on the server was not revoked.
    const LogoutAccountResult result = offline.logout({"request_logout_1"}, {});
    EXPECT_TRUE(result.localSessionCleared);
    EXPECT_FALSE(result.serverSessionRevoked);
    EXPECT_FALSE(secrets->load());
    EXPECT_FALSE(metadata->loadCurrent());
}

TEST_F(AccountClient, UncertainChangesAreReportedAsUnknownOutcomes) {
    storeSession();
    service.on("POST", "/app-user/bind/wechat/desktop",
               [](const httplib::Request&, httplib::Response& response) { response.status = 502; });
    try {
        // After a 502 the binding may or may not have happened, so calling it failed would be a
        // guess. The 409 that follows is a clear answer and maps to a conflict.
        client->bindWechat({std::string(40, 't'), "request_bind_1"}, {});
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, Code::commitOutcomeUnknown);
        EXPECT_EQ(failure.message, "The WeChat binding result can't be confirmed yet.");
    }
    service.on("POST", "/app-user/bind/wechat/desktop",
               [](const httplib::Request&, httplib::Response& response) { response.status = 409; });
    EXPECT_EQ(failureCode([&] {
                  client->bindWechat({std::string(40, 't'), "request_bind_2"}, {});
              }),
              Code::conflict);
    service.on("DELETE", "/app-user/account",
               [](const httplib::Request&, httplib::Response& response) {
                   response.set_content(envelope("false"), "application/json");
               });
    // A well-formed false is neither a confirmation nor an unclear outcome, so it is reported as
    // an invalid response and the stored session stays.
    EXPECT_EQ(failureCode([&] { client->deleteAccount({"request_delete_1"}, {}); }),
              Code::invalidResponse);
    EXPECT_TRUE(secrets->load());
    service.on("DELETE", "/app-user/account",
               [](const httplib::Request&, httplib::Response& response) {
                   response.set_content(envelope("true"), "application/json");
               });
    // Just the explicit true leads to the removal of the local secret.
    EXPECT_TRUE(client->deleteAccount({"request_delete_2"}, {}).localSessionCleared);
    EXPECT_FALSE(secrets->load());
}

TEST_F(AccountClient, ProfileUpdateSendsTheTrimmedNameAndUploadsTheAvatarFirst) {
    storeSession();
    service.on(
        "POST", "/app/file/upload", [](const httplib::Request&, httplib::Response& response) {
            // The spaces around the key are deliberate: the profile request below must contain it
            // trimmed.
            response.set_content(envelope(R"({"fileKey":" avatars/1.jpg "})"), "application/json");
        });
    // The letter r is not a hexadecimal digit, so the escape before "rest" ends after E0 as
    // intended.
    std::string jpeg = "\xFF\xD8\xFF\xE0rest\xFF\xD9";
    client->updateProfile({"  Grace  ", AccountAvatarUpload{jpeg, "a.jpg", "image/jpeg", {}, {}},
                           "request_profile_1"},
                          {});
    const auto uploads = service.requestsTo("/app/file/upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].query, "type=avatar");
    // The upload is traced under the request ID of the profile update that caused it.
    EXPECT_EQ(uploads[0].header("X-Request-ID"), "request_profile_1");
    const auto puts = service.requestsTo("/app-user/info");
    // Other methods may be recorded on this path as well, so the PUT is picked out by method. The
    // assertion below has to come before the iterator is used.
    const auto put = std::find_if(puts.begin(), puts.end(),
                                  [](const auto& recorded) { return recorded.method == "PUT"; });
    ASSERT_NE(put, puts.end());
    EXPECT_NE(put->body.find(R"("nickname":"Grace")"), std::string::npos);
    // The key comes from the upload's answer, so finding it here also proves that the upload was
    // finished before the profile was sent.
    EXPECT_NE(put->body.find(R"("avatarKey":"avatars/1.jpg")"), std::string::npos);
}

}  // namespace
}  // namespace mirel::account::testing
