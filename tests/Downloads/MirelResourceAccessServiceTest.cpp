/*
 * Runs the resource access service against a local HTTP service whose handlers each test sets,
 * then checks both the result and the requests that were sent. The fixture starts as a guest, and
 * storeSession signs it in. A refused token is renewed once; after that the catalog falls back to
 * a guest request, while credential and preview calls fail. Answers that don't fit the request,
 * and arguments out of bounds, end as an AccountFailure, which failureOf turns into a code to
 * compare.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>

#include "Account/AccountClientFixture.h"
#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Downloads/MirelResourceAccessService.h"

namespace mirel::downloads {
namespace {

using account::AccountFailure;
using scene::JSONValue;
using Code = AccountFailure::Code;

const std::string kCatalog = "/app/mirel/resources/catalog";
// This path and the next carry the code "phone", so the default request below has to use the same
// code to reach their handlers.
const std::string kAuthorize = "/app/mirel/resources/phone/authorize";
const std::string kDownload = "/app/mirel/resources/phone/download";

class MirelResourceAccessServiceTest : public account::testing::AccountClientFixture {
protected:
    // Gives every test a catalog of one item. A test that registers the same method and path again
    // gets its own handler instead.
    MirelResourceAccessServiceTest() {
        service.on("GET", kCatalog, [](const httplib::Request&, httplib::Response& response) {
            response.set_content(account::testing::envelope(testing::encoded(testing::catalogWire(
                                     {JSONValue(testing::catalogItemWire("phone"))}))),
                                 "application/json");
        });
    }

    static void answer401(httplib::Response& response) {
        response.status = 401;
        response.set_content(R"({"msg":"expired"})", "application/json");
    }

    // Runs the call and returns the code of the AccountFailure it throws, keeping the whole
    // failure in lastFailure for checks of the message. An exception of another type passes
    // through and fails the test.
    Code failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const AccountFailure& failure) {
            lastFailure = failure;
            return failure.code;
        }
        ADD_FAILURE() << "no AccountFailure";
        // The test has already been marked as failed here. No test expects this code, so the
        // comparison in the caller fails too.
        return Code::cancelled;
    }

    MirelResourceAccessService resources{client};
    // The last value is sent three times: as requestId in the body and in two headers, where the
    // resend test looks for it.
    ResourceAccessAuthorizationRequest request{"phone", ResourceAccessKind::device,
                                               ResourceAccessOperation::replaceDevice,
                                               "request_0001"};
    std::optional<AccountFailure> lastFailure;
};

TEST_F(MirelResourceAccessServiceTest, AGuestLoadsTheCatalogWithoutATokenAndCannotAuthorize) {
    const ResourceAccessCatalogSnapshot catalog = resources.loadResourceAccessCatalog({});
    ASSERT_EQ(catalog.items.size(), 1u);
    // The constructor's catalog is built without a revision, so 7 is the one the sample puts in by
    // itself.
    EXPECT_EQ(catalog.catalogRevision, 7);
    const auto sent = service.requestsTo(kCatalog);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("authorization"), "");
    EXPECT_EQ(sent[0].header("x-vexa-product"), "mirel");

    EXPECT_EQ(failureOf([&] { resources.authorizeResourceAccess(request, {}); }),
              Code::loginRequired);
    // The call fails with loginRequired before anything is sent, so the service sees no attempt.
    EXPECT_TRUE(service.requestsTo(kAuthorize).empty());
}

// The lapsed sign-in is also reported to the account as refused (the fresh token refused, then
// the renewal refused); a guest's catalog reports nothing.
TEST_F(MirelResourceAccessServiceTest, ALapsedSignInFallsBackToTheGuestCatalog) {
    std::atomic<int> refusals = 0;
    client->setSessionRefusedObserver([&] { ++refusals; });
    resources.loadResourceAccessCatalog({});
    EXPECT_EQ(refusals, 0);
    // Drops the guest request just made, so that the counts below start from zero.
    service.clearRequests();
    storeSession();
    int calls = 0;
    service.on("GET", kCatalog,
               [&calls](const httplib::Request& request, httplib::Response& response) {
                   ++calls;
                   // Any token is refused, fresh or not; only a request without one gets the
                   // catalog with revision 3.
                   if (request.has_header("Authorization")) {
                       answer401(response);
                       return;
                   }
                   response.set_content(
                       account::testing::envelope(testing::encoded(testing::catalogWire({}, 3))),
                       "application/json");
               });
    // The renewal works, the new token is refused again: a third request goes without a token.
    EXPECT_EQ(resources.loadResourceAccessCatalog({}).catalogRevision, 3);
    const auto sent = service.requestsTo(kCatalog);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[0].header("authorization"), "");
    // The two tokens differ, which shows that a renewal took place between the first and the
    // second request.
    EXPECT_NE(sent[1].header("authorization"), sent[0].header("authorization"));
    EXPECT_EQ(sent[2].header("authorization"), "");
    // Two answers of 401 within one call make a single report, not one for each.
    EXPECT_EQ(refusals, 1);

    // The client now holds a token the service refuses, and the renewal is refused too: the
    // second request goes without a token.
    service.clearRequests();
    // From here the renewal fails as well. Clearing the requests left the catalog handler in
    // place, so tokens are still refused there.
    service.on("POST", "/oauth2/token", [](const httplib::Request&, httplib::Response& response) {
        response.status = 400;
        response.set_content(R"({"error":"invalid_grant"})", "application/json");
    });
    EXPECT_EQ(resources.loadResourceAccessCatalog({}).catalogRevision, 3);
    const auto again = service.requestsTo(kCatalog);
    // No new token could be had, so there is no second signed request: one with the old token,
    // then one as a guest.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0].header("authorization"), "");
    EXPECT_EQ(again[1].header("authorization"), "");
    // The count runs on from the first part, so this call too added exactly one.
    EXPECT_EQ(refusals, 2);
}

TEST_F(MirelResourceAccessServiceTest, ACredentialRequestIsResentOnceWithTheSameKeys) {
    storeSession();
    int posts = 0;
    service.on("POST", kAuthorize, [&posts](const httplib::Request&, httplib::Response& response) {
        ++posts;
        // Refuses every attempt. Unlike the catalog, a credential request has no guest form, so it
        // ends after the second one.
        answer401(response);
    });
    EXPECT_EQ(failureOf([&] { resources.authorizeResourceAccess(request, {}); }),
              Code::sessionExpired);
    const auto sent = service.requestsTo(kAuthorize);
    ASSERT_EQ(sent.size(), 2u);
    // Body and keys must be equal in both attempts, so that the service can recognise the second
    // as a repeat. The resource code is in the path and not in the body.
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_EQ(sent[0].body, R"({"operation":"REPLACE_DEVICE","requestId":"request_0001"})");
    for (const auto& one : sent) {
        EXPECT_EQ(one.header("idempotency-key"), "request_0001");
        EXPECT_EQ(one.header("x-request-id"), "request_0001");
    }
}

TEST_F(MirelResourceAccessServiceTest, CredentialAnswersMustMatchTheRequest) {
    storeSession();
    // The handler holds this by reference, so each new value assigned below becomes the next
    // answer.
    std::string answer;
    service.on("POST", kAuthorize, [&answer](const httplib::Request&, httplib::Response& response) {
        response.set_content(account::testing::envelope(answer), "application/json");
    });
    answer = testing::encoded(testing::credentialWire("phone", "REPLACE_DEVICE"));
    EXPECT_EQ(resources.authorizeResourceAccess(request, {}).downloadCredential, "credential-1");
    // One answer names another resource, the other another operation; the rest is as in the
    // accepted answer above.
    for (const auto& wrong : {testing::credentialWire("other", "REPLACE_DEVICE"),
                              testing::credentialWire("phone", "ADD_DEVICE")}) {
        answer = testing::encoded(wrong);
        EXPECT_EQ(failureOf([&] { resources.authorizeResourceAccess(request, {}); }),
                  Code::invalidResponse);
        // A bad answer and a bad request share the code invalidResponse, so only the message tells
        // them apart.
        EXPECT_EQ(lastFailure->message, "The account service returned data that couldn't be read.");
    }
    // Here the request itself is wrong, hence the other message. Such a code would change the path
    // if it were put into it.
    for (const char* code : {"a/b", "a..b"}) {
        request.resourceCode = code;
        EXPECT_EQ(failureOf([&] { resources.authorizeResourceAccess(request, {}); }),
                  Code::invalidResponse);
        EXPECT_EQ(lastFailure->message, "资源授权请求无效。");
    }
}

TEST_F(MirelResourceAccessServiceTest, GrantCredentialsAreBoundedAndAnswersChecked) {
    storeSession();
    // The handler answers the "phone" path with a grant for whatever this holds, which lets the
    // last step send a grant that doesn't match.
    std::string code = "phone";
    service.on("POST", kDownload, [&code](const httplib::Request&, httplib::Response& response) {
        response.set_content(account::testing::envelope(testing::encoded(
                                 testing::grantWire(code, {JSONValue(testing::objectWire(code))}))),
                             "application/json");
    });
    // The limit is 160 characters: 161 and none at all are refused before any request goes out,
    // and exactly 160 reach the service unchanged.
    EXPECT_EQ(
        failureOf([&] { resources.redeemResourceDownload("phone", std::string(161, 'c'), {}); }),
        Code::invalidResponse);
    EXPECT_EQ(failureOf([&] { resources.redeemResourceDownload("phone", "", {}); }),
              Code::invalidResponse);
    EXPECT_TRUE(service.requestsTo(kDownload).empty());
    EXPECT_EQ(resources.redeemResourceDownload("phone", std::string(160, 'c'), {}).resourceCode,
              "phone");
    EXPECT_EQ(service.requestsTo(kDownload).at(0).body,
              R"({"downloadCredential":")" + std::string(160, 'c') + R"("})");
    code = "other";
    EXPECT_EQ(failureOf([&] { resources.redeemResourceDownload("phone", "c", {}); }),
              Code::invalidResponse);
}

TEST_F(MirelResourceAccessServiceTest, PreviewsMustBeImagesWithinBounds) {
    const std::string path = "/app/mirel/resources/phone/preview";
    int status = 200;
    // The odd capitals show that the content type is compared without regard to case.
    std::string type = "Image/PNG";
    std::string body(1000, 'p');
    service.on("GET", path, [&](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_content(body, type);
    });
    EXPECT_EQ(resources.loadResourcePreview(path, {}).size(), 1000u);
    // From here each step spoils one thing: the type, then an empty body, then one byte over the
    // limit, then the status. The type is put back first, so the later failures are not due to it.
    type = "text/html";
    EXPECT_EQ(failureOf([&] { resources.loadResourcePreview(path, {}); }), Code::invalidResponse);
    type = "image/png";
    body.clear();
    EXPECT_EQ(failureOf([&] { resources.loadResourcePreview(path, {}); }), Code::invalidResponse);
    body = std::string(MirelResourceAccessService::kMaximumPreviewBytes + 1, 'p');
    EXPECT_EQ(failureOf([&] { resources.loadResourcePreview(path, {}); }), Code::invalidResponse);
    status = 404;
    body = "{}";
    EXPECT_EQ(failureOf([&] { resources.loadResourcePreview(path, {}); }), Code::serviceDisabled);
    // Counts the requests to all paths, since a path with ".." could arrive under another name.
    // The number must not change: the path is refused before sending.
    const auto before = service.requests().size();
    EXPECT_EQ(
        failureOf([&] { resources.loadResourcePreview("/app/mirel/resources/../preview", {}); }),
        Code::invalidResponse);
    EXPECT_EQ(service.requests().size(), before);
}

// A signed-in preview answered 401 is asked once more with a fresh token; refused again, it fails
// and the refusal is reported to the account. A preview answered after the renewal reports none.
TEST_F(MirelResourceAccessServiceTest, APreviewRefusedAfterTheRenewalReportsTheRefusal) {
    const std::string path = "/app/mirel/resources/phone/preview";
    std::atomic<int> refusals = 0;
    client->setSessionRefusedObserver([&] { ++refusals; });
    storeSession();
    // The number of requests still to be refused. With 1 the first gets 401 and the second the
    // image, which leaves the counter at -1.
    std::atomic<int> refused = 1;
    service.on("GET", path, [&](const httplib::Request&, httplib::Response& response) {
        if (refused-- > 0) {
            answer401(response);
            return;
        }
        response.set_content(std::string(10, 'p'), "image/png");
    });
    EXPECT_EQ(resources.loadResourcePreview(path, {}).size(), 10u);
    EXPECT_EQ(service.requestsTo(path).size(), 2u);
    EXPECT_EQ(refusals, 0);
    // Set afresh, because the counter has dropped below zero. Now both the stored and the renewed
    // token are refused.
    refused = 2;
    EXPECT_EQ(failureOf([&] { resources.loadResourcePreview(path, {}); }), Code::sessionExpired);
    // Two requests from the first call and two from this one: there is no third attempt without a
    // token.
    EXPECT_EQ(service.requestsTo(path).size(), 4u);
    EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace mirel::downloads
