/*
 * Runs the support chat service against a test HTTP server and checks both what it sends and how
 * it reads the answers. The fixture stores a session and builds the service; a test then installs
 * routes, makes calls, and looks at the result, the logged requests or the code of the
 * AccountFailure. Installing a route again for the same method and path changes the answer midway
 * through a test. The cases cover record conversion, request bodies and headers, token renewal
 * after a 401, the steps of an image upload and the wording of an interrupted one.
 */
#include <httplib.h>

#include <atomic>
#include <memory>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/SupportChat/Service/MirelSupportChatService.h"
#include "Mirel/SupportChat/Service/MirelSupportWirePayloads.h"
#include "Mirel/SupportChat/Service/SupportChatUseCases.h"
#include "Mirel/Widgets/Localization.h"
#include "TestSupport/TestSupport.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using account::testing::envelope;
using Code = AccountFailure::Code;

// Mixes forms on purpose: the id is a string, the last message id a number, the product code is in
// capitals, and no unread count is given.
constexpr const char* kConversation =
    R"({"id":"42","productCode":"MIREL","lastMessageId":9,"createdAt":"2024-05-01T10:00:00Z"})";
// A message that must convert although its text is null, its sender and type are in lower case,
// its time has a space and no zone, and it has no attachments key. Other tests use it as the good
// record.
constexpr const char* kMessage =
    R"({"id":12,"clientMessageId":"client-0001","senderType":"staff","type":"text",)"
    R"("text":null,"createdAt":"2024-05-01 18:00:00"})";
constexpr const char* kAttachment =
    R"({"attachmentId":"att_0001:x","kind":"screenshot","originalName":"a.png",)"
    R"("contentType":"Image/PNG","size":12,"state":"%s"})";

// Fills the placeholder by plain text replacement, not by printf formatting: "bound" gives
// "state":"bound".
std::string attachmentJSON(const std::string& state) {
    std::string text = kAttachment;
    text.replace(text.find("%s"), 2, state);
    return text;
}

// Each test gets a new fixture, so its session, service and list of targets start afresh. The
// session is stored in the constructor so that calls have a token to send; the sign-in test
// removes it again.
class SupportChatService : public account::testing::AccountClientFixture {
protected:
    SupportChatService() {
        storeSession();
        // The transport is passed apart from the client, which lets the interrupted upload test
        // put in one that fails.
        web = std::make_shared<MirelSupportChatService>(
            client,
            std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()));
    }

    // A route that answers `data` to a valid token and 401 otherwise.
    void answer(const std::string& method, const std::string& path, std::string data) {
        // The data is captured by copy because the route outlives this call. Paths are given
        // without the "/api" that shows up in the recorded targets.
        service.on(method, path,
                   [this, data](const httplib::Request& request, httplib::Response& response) {
                       const std::string bearer = request.get_header_value("Authorization");
                       // Skips the seven characters of "Bearer " so that the bare token is
                       // checked.
                       if (!service.isValidAccessToken(bearer.substr(7))) {
                           response.status = 401;
                           return;
                       }
                       // Reached only with a valid token, so targets leaves out refused requests,
                       // while service.requestsTo counts those too.
                       targets.push_back(request.target);
                       response.set_content(envelope(data), "application/json");
                   });
    }

    // Runs the call and returns the code of its AccountFailure, with the message if asked for.
    // Other exception types pass through and fail the test. If nothing is thrown, the test is
    // marked as failed and invalidArgument is returned as a filler; no test here expects that
    // code, so the comparison fails as well.
    Code failureCode(const std::function<void()>& call, std::string* message = nullptr) {
        try {
            call();
        } catch (const AccountFailure& failure) {
            if (message != nullptr) {
                *message = failure.message;
            }
            return failure.code;
        }
        ADD_FAILURE() << "no failure";
        return Code::invalidArgument;
    }

    std::shared_ptr<MirelSupportChatService> web;
    // Path and query of each accepted request, in order of arrival.
    std::vector<std::string> targets;
};

TEST_F(SupportChatService, ConversationIsConvertedWithItsDefaults) {
    answer("GET", "/support/client/conversation", kConversation);
    const SupportConversation conversation = web->loadSupportConversation({}, {});
    EXPECT_EQ(conversation.id, 42);
    EXPECT_EQ(conversation.productCode, "mirel");
    EXPECT_EQ(conversation.lastMessageID, 9);
    EXPECT_EQ(conversation.unreadCount, 0);
    EXPECT_FALSE(conversation.awaitingReply);
    // Every call carries the bearer token.
    ASSERT_EQ(service.requestsTo("/support/client/conversation").size(), 1u);
    EXPECT_NE(service.requestsTo("/support/client/conversation")[0].header("Authorization"), "");
}

TEST_F(SupportChatService, UnreadableRecordsFailAsUnrecognisedData) {
    // Each record breaks one rule: a leading zero, a plus sign, a fraction, another product, a
    // negative unread count, a zero id, a missing id. A string id such as "42" is fine, but it
    // must be a plain positive whole number.
    const std::vector<std::string> conversations = {
        R"({"id":"042","productCode":"mirel","createdAt":"2024-05-01T10:00:00Z"})",
        R"({"id":"+42","productCode":"mirel","createdAt":"2024-05-01T10:00:00Z"})",
        R"({"id":4.2,"productCode":"mirel","createdAt":"2024-05-01T10:00:00Z"})",
        R"({"id":1,"productCode":"other","createdAt":"2024-05-01T10:00:00Z"})",
        R"({"id":1,"productCode":"mirel","unreadCount":-1,"createdAt":"2024-05-01T10:00:00Z"})",
        R"({"id":0,"productCode":"mirel","createdAt":"2024-05-01T10:00:00Z"})",
        R"({"productCode":"mirel","createdAt":"2024-05-01T10:00:00Z"})",
    };
    for (const std::string& data : conversations) {
        answer("GET", "/support/client/conversation", data);
        std::string message;
        EXPECT_EQ(failureCode([&] { web->loadSupportConversation({}, {}); }, &message),
                  Code::invalidResponse)
            << data;
        EXPECT_EQ(message, "The account service returned data that couldn't be read.");
    }
    // A bad time fails with the same code but its own message, so it is checked apart from the
    // list above.
    answer("GET", "/support/client/conversation",
           R"({"id":1,"productCode":"mirel","createdAt":"yesterday"})");
    std::string message;
    EXPECT_EQ(failureCode([&] { web->loadSupportConversation({}, {}); }, &message),
              Code::invalidResponse);
    EXPECT_EQ(message, "服务时间格式无效。");
}

TEST_F(SupportChatService, MessagePageConversionsAndQueryOrder) {
    const std::string attachment = attachmentJSON("bound");
    // The second item differs from kMessage in form: a string id, capitals, a fraction in its time
    // and a lower-case attachment state. The page has no key for further messages, which must read
    // as false.
    answer("GET", "/support/client/messages",
           std::string(R"({"items":[)") + kMessage +
               R"(,{"id":"13","senderType":"USER","type":"ATTACHMENT","text":"x","attachments":[)" +
               attachment +
               R"(],"createdAt":"2024-05-01T10:00:00.123Z","readByRecipient":true}]})");
    const SupportMessagePage page = web->loadSupportMessages({std::nullopt, 120, 50}, {});
    ASSERT_EQ(page.messages.size(), 2u);
    EXPECT_FALSE(page.hasMore);
    EXPECT_EQ(page.messages[0].sender, SupportSender::staff);
    EXPECT_EQ(page.messages[0].kind, "TEXT");
    EXPECT_EQ(page.messages[0].text, "");
    EXPECT_TRUE(page.messages[0].attachments.empty());
    const SupportAttachment& converted = page.messages[1].attachments.at(0);
    EXPECT_EQ(converted.kind, "SCREENSHOT");
    EXPECT_EQ(converted.state, "BOUND");
    EXPECT_EQ(converted.contentType, "image/png");
    EXPECT_FALSE(converted.clientAttachmentID);
    EXPECT_TRUE(page.messages[1].isReadByRecipient);
    web->loadSupportMessages({std::nullopt, std::nullopt, 50}, {});
    ASSERT_EQ(targets.size(), 2u);
    // The limit comes first, and an absent bound adds no key to the query: {nullopt, 120, 50}
    // becomes limit=50&afterId=120.
    EXPECT_EQ(targets[0], "/api/support/client/messages?limit=50&afterId=120");
    EXPECT_EQ(targets[1], "/api/support/client/messages?limit=50");

    // An unconvertible or unreadable message is left out; the others are shown.
    for (
        const std::string& bad : {
            // In turn: an unknown sender, an empty type, a type of 25 letters, a text of 5,001
            // characters, a text that is short in characters but huge in bytes, and an id that is
            // no number in a record that also lacks its time.
            std::string(
                R"({"id":1,"senderType":"bot","type":"TEXT","createdAt":"2024-05-01T10:00:00Z"})"),
            std::string(
                R"({"id":1,"senderType":"USER","type":"","createdAt":"2024-05-01T10:00:00Z"})"),
            std::string(
                R"({"id":1,"senderType":"USER","type":"ABCDEFGHIJKLMNOPQRSTUVWXY","createdAt":"2024-05-01T10:00:00Z"})"),
            std::string(R"({"id":1,"senderType":"USER","type":"T","text":")") +
                std::string(5001, 'a') + R"(","createdAt":"2024-05-01T10:00:00Z"})",
            // One character of 80,001 bytes: a letter under combining marks.
            std::string(R"({"id":1,"senderType":"USER","type":"T","text":"a)") +
                mirel::testing::repeated("\u0301", 40000) +
                R"(","createdAt":"2024-05-01T10:00:00Z"})",
            std::string(R"({"id":"one","senderType":"USER","type":"T"})"),
        }) {
        // The bad record stands both before and after the good one, so a reader that gave up at
        // the first bad record would show nothing.
        answer("GET", "/support/client/messages",
               R"({"items":[)" + bad + "," + std::string(kMessage) + "," + bad + "]}");
        const SupportMessagePage shown =
            web->loadSupportMessages({std::nullopt, std::nullopt, 50}, {});
        // The output is cut to 80 characters because one of these records runs to more than 80,000
        // bytes.
        ASSERT_EQ(shown.messages.size(), 1u) << bad.substr(0, 80);
        EXPECT_EQ(shown.messages[0].sender, SupportSender::staff);
    }
}

TEST_F(SupportChatService, AttachmentRules) {
    struct Case {
        std::string json;
        bool passes;
    };
    // Swaps the value of one key in a valid READY attachment. The 3 covers the key's two quotes
    // and the colon, and the old value ends at the next comma or brace, so it must contain
    // neither. The new value is raw JSON, so strings bring their own quotes: with("size", "0")
    // turns "size":12 into "size":0.
    auto with = [](const std::string& key, const std::string& value) {
        std::string text = attachmentJSON("READY");
        const std::size_t start = text.find("\"" + key + "\":");
        const std::size_t valueStart = start + key.size() + 3;
        const std::size_t end = text.find_first_of(",}", valueStart);
        return text.substr(0, valueStart) + value + text.substr(end);
    };
    // The size limit is inclusive: 52,428,800 bytes (50 × 1024 × 1024) pass and one more fails.
    // For ids, seven characters are too few, eight pass, and a slash is refused even at eight. A
    // lower-case kind is accepted.
    const std::vector<Case> cases = {
        {with("size", "0"), false},
        {with("size", "52428801"), false},
        {with("size", "52428800"), true},
        {with("attachmentId", R"("att_001")"), false},
        {with("attachmentId", R"("att/0001")"), false},
        {with("attachmentId", R"("a.b_c:d-")"), true},
        {with("kind", R"("log")"), true},
        {with("kind", R"("VIDEO")"), false},
        {with("state", R"("LOST")"), false},
    };
    for (const Case& c : cases) {
        bool passed = true;
        try {
            // Reading and converting share one try block, so a rule counts as kept whichever of
            // the two steps enforces it. No server is involved.
            MirelSupportAttachmentPayload::fromJSON(scene::LosslessJSONValueCodec::decode(c.json))
                .attachment();
        } catch (const AccountFailure&) {
            passed = false;
        }
        EXPECT_EQ(passed, c.passes) << c.json;
    }
}

TEST_F(SupportChatService, SendWritesItsBodyAndIdempotencyKey) {
    answer("POST", "/support/client/messages", kMessage);
    // The request has no type field of its own here; the service derives it. Text without
    // attachments goes out as TEXT with an empty id array, while an empty text with one attachment
    // goes out as ATTACHMENT.
    web->sendSupportMessage({"hi", "client-0001", {}}, {});
    web->sendSupportMessage({"", "client-0002", {"att_0001:x"}}, {});
    const auto requests = service.requestsTo("/support/client/messages");
    ASSERT_EQ(requests.size(), 2u);
    const scene::JSONValue text = scene::LosslessJSONValueCodec::decode(requests[0].body);
    EXPECT_EQ(*text.object()->at("type").string(), "TEXT");
    EXPECT_TRUE(text.object()->at("attachmentIds").array()->empty());
    // Both headers carry the caller's client message id, so sending the same request again repeats
    // the same key.
    EXPECT_EQ(requests[0].header("Idempotency-Key"), "client-0001");
    EXPECT_EQ(requests[0].header("X-Request-ID"), "client-0001");
    const scene::JSONValue image = scene::LosslessJSONValueCodec::decode(requests[1].body);
    EXPECT_EQ(*image.object()->at("type").string(), "ATTACHMENT");
    EXPECT_EQ(image.object()->at("attachmentIds").array()->size(), 1u);
}

TEST_F(SupportChatService, ReadMarkerMustBeConfirmed) {
    answer("POST", "/support/client/read", "true");
    web->markSupportRead({17}, {});
    EXPECT_EQ(service.requestsTo("/support/client/read")[0].body, R"({"lastReadMessageId":17})");
    // The request itself succeeds here, but the answer's data is false. Only a true confirms the
    // marker; otherwise the call must fail, not return quietly.
    answer("POST", "/support/client/read", "false");
    std::string message;
    EXPECT_EQ(failureCode([&] { web->markSupportRead({17}, {}); }, &message),
              Code::invalidResponse);
    EXPECT_EQ(message, "反馈消息已读状态未确认。");
}

TEST_F(SupportChatService, ARejectedTokenIsRefreshedOnceAndTheCallRepeated) {
    answer("GET", "/support/client/conversation", kConversation);
    web->loadSupportConversation({}, {});
    // Taken after a first successful call, so exchanges needed to get that far don't count in the
    // comparison below.
    const int exchanges = service.tokenExchangeCount();
    // The client still holds its token, but the server now refuses it. The next load therefore
    // makes two requests, one answered with 401 and one repeated with the new token, and a single
    // exchange between them. The log is cleared so the first load isn't counted.
    service.revokeAllAccessTokens();
    service.clearRequests();
    EXPECT_EQ(web->loadSupportConversation({}, {}).id, 42);
    EXPECT_EQ(service.tokenExchangeCount(), exchanges + 1);
    EXPECT_EQ(service.requestsTo("/support/client/conversation").size(), 2u);

    // A second 401 ends the call.
    service.on("GET", "/support/client/conversation",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    EXPECT_EQ(failureCode([&] { web->loadSupportConversation({}, {}); }), Code::sessionExpired);
}

TEST_F(SupportChatService, WithoutASessionEveryCallNeedsASignIn) {
    // Drops the session stored by the fixture. Having no session is reported as loginRequired,
    // which callers can tell from sessionExpired, the code for a session the server refuses.
    client->clearLocalSession();
    EXPECT_EQ(failureCode([&] { web->loadSupportConversation({}, {}); }), Code::loginRequired);
}

TEST_F(SupportChatService, UploadSendsTheThreeStepsOnlyWhenNeeded) {
    // Eight bytes of PNG signature and four of "body" make the 12 that the size field and
    // Content-Length are checked against.
    const std::string png("\x89PNG\r\n\x1a\nbody", 12);
    const UploadSupportImageRequest request{
        {png, "shot.png", "image/png"}, std::string(64, 'a'), "client-attach-1"};
    // Builds an init answer. An empty attachment leaves the key out altogether, and the echoed
    // client id matches the request unless a test passes another.
    auto init = [](bool uploadRequired, const std::string& attachment,
                   const std::string& echoed = "client-attach-1") {
        return R"({"attachmentId":"att_0001:x","clientAttachmentId":")" + echoed +
               R"(","state":"PENDING","uploadRequired":)" + (uploadRequired ? "true" : "false") +
               (attachment.empty() ? "" : R"(,"attachment":)" + attachment) + "}";
    };
    // Already stored: no content or complete request.
    answer("POST", "/support/client/attachments/init", init(false, attachmentJSON("READY")));
    EXPECT_EQ(web->uploadSupportImage(request, {}).id, "att_0001:x");
    EXPECT_TRUE(service.requestsTo("/support/client/attachments/att_0001:x/content").empty());
    const auto initRequest = service.requestsTo("/support/client/attachments/init").at(0);
    EXPECT_EQ(initRequest.header("Idempotency-Key"), "client-attach-1");
    const scene::JSONValue body = scene::LosslessJSONValueCodec::decode(initRequest.body);
    EXPECT_EQ(*body.object()->at("kind").string(), "SCREENSHOT");
    EXPECT_EQ(body.object()->at("size").int64Value(), 12);

    // Unusable init answers.
    for (const std::string& bad : {init(false, ""), init(true, "", "other-attach-1")}) {
        answer("POST", "/support/client/attachments/init", bad);
        EXPECT_EQ(failureCode([&] { web->uploadSupportImage(request, {}); }),
                  Code::invalidResponse);
    }
    EXPECT_TRUE(service.requestsTo("/support/client/attachments/att_0001:x/content").empty());

    // Bytes needed, stored as READY: no complete step; the PUT carries the raw bytes.
    answer("POST", "/support/client/attachments/init", init(true, ""));
    answer("PUT", "/support/client/attachments/att_0001:x/content", attachmentJSON("READY"));
    EXPECT_EQ(web->uploadSupportImage(request, {}).state, "READY");
    const auto put = service.requestsTo("/support/client/attachments/att_0001:x/content").at(0);
    EXPECT_EQ(put.body, png);
    EXPECT_EQ(put.header("Content-Type"), "image/png");
    EXPECT_EQ(put.header("Content-Length"), "12");
    EXPECT_EQ(put.header("X-Request-ID"), "client-attach-1");
    // Unlike the init request, the PUT has no idempotency key; the client id travels in
    // X-Request-ID alone.
    EXPECT_EQ(put.header("Idempotency-Key"), "");
    EXPECT_TRUE(service.requestsTo("/support/client/attachments/att_0001:x/complete").empty());

    // Still pending after the bytes: completed, and returned whatever its state. A 401 on the
    // PUT refreshes once and repeats it.
    answer("PUT", "/support/client/attachments/att_0001:x/content", attachmentJSON("PENDING"));
    answer("POST", "/support/client/attachments/att_0001:x/complete", attachmentJSON("pending"));
    service.clearRequests();
    // The init request is the first to meet the revoked token: it gets the 401, the token is
    // renewed and init is repeated. The PUT and the complete step then use the new token, hence
    // two init requests but one of each of the others.
    service.revokeAllAccessTokens();
    EXPECT_EQ(web->uploadSupportImage(request, {}).state, "PENDING");
    EXPECT_EQ(service.requestsTo("/support/client/attachments/att_0001:x/content").size(), 1u);
    EXPECT_EQ(service.requestsTo("/support/client/attachments/att_0001:x/complete").size(), 1u);
    EXPECT_EQ(service.requestsTo("/support/client/attachments/init").size(), 2u);
    // Sending the bytes gets at least 60: a timeout of 15 is raised to 60, and a longer one such
    // as 90 is kept.
    EXPECT_EQ(MirelSupportChatService::contentTimeout(15), 60);
    EXPECT_EQ(MirelSupportChatService::contentTimeout(90), 90);
}

// The image's bytes refused with a token the service has just granted fail the upload and report
// the refusal to the account, once; bytes taken after the renewal report none.
TEST_F(SupportChatService, ABytesStepRefusedAfterTheRenewalReportsTheRefusal) {
    const UploadSupportImageRequest request{
        {std::string("\x89PNG\r\n\x1a\nbody", 12), "shot.png", "image/png"},
        std::string(64, 'a'),
        "client-attach-1"};
    answer("POST", "/support/client/attachments/init",
           R"({"attachmentId":"att_0001:x","clientAttachmentId":"client-attach-1",)"
           R"("state":"PENDING","uploadRequired":true})");
    // Atomic because the server's handler and the client's observer may run on other threads than
    // the test.
    std::atomic<int> refusals = 0;
    client->setSessionRefusedObserver([&] { ++refusals; });
    const std::string content = "/support/client/attachments/att_0001:x/content";
    // The number of PUTs still to be refused. With 1, the first PUT gets a 401 and the second is
    // accepted, which leaves the counter at -1; that is why it is set anew, not added to, before
    // the second upload.
    std::atomic<int> refused = 1;
    // This route doesn't look at the token, so it can refuse even one that was just renewed.
    service.on("PUT", content, [&](const httplib::Request&, httplib::Response& response) {
        if (refused-- > 0) {
            response.status = 401;
            return;
        }
        response.set_content(envelope(attachmentJSON("READY")), "application/json");
    });
    EXPECT_EQ(web->uploadSupportImage(request, {}).state, "READY");
    EXPECT_EQ(service.requestsTo(content).size(), 2u);
    EXPECT_EQ(refusals, 0);
    // Now the PUT and its repeat are both refused, so the upload ends with sessionExpired and the
    // observer fires once. The log isn't cleared, so two more PUTs bring the total to four.
    refused = 2;
    EXPECT_EQ(failureCode([&] { web->uploadSupportImage(request, {}); }), Code::sessionExpired);
    EXPECT_EQ(service.requestsTo(content).size(), 4u);
    EXPECT_EQ(refusals, 1);
}

// The transfer of the image's bytes breaks off (the network went away).
class InterruptedTransport final : public account::HTTPTransporting {
public:
    account::HTTPResponse send(const account::HTTPRequest&, std::stop_token) override {
        throw account::HTTPTransportFailure(account::HTTPTransportFailure::Kind::transport,
                                            "connection reset");
    }
    // Fails in the same way as send, so the transfer breaks off whichever of the two the service
    // uses for the bytes.
    void stream(const account::HTTPRequest&, account::HTTPStreamReceiver&,
                std::stop_token) override {
        throw account::HTTPTransportFailure(account::HTTPTransportFailure::Kind::transport,
                                            "connection reset");
    }
};

TEST_F(SupportChatService, AnInterruptedUploadIsToldInTheInterfaceLanguage) {
    const UploadSupportImageRequest request{
        {std::string("\x89PNG\r\n\x1a\nbody", 12), "shot.png", "image/png"},
        std::string(64, 'a'),
        "client-attach-1"};
    answer("POST", "/support/client/attachments/init",
           R"({"attachmentId":"att_0001:x","clientAttachmentId":"client-attach-1",)"
           R"("state":"PENDING","uploadRequired":true})");
    // Shares the fixture's client and its session, and differs from web only in the transport.
    MirelSupportChatService interrupted(client, std::make_shared<InterruptedTransport>());
    // The whole failure is kept because the checks need its retryable flag and suggested action,
    // which failureCode doesn't return.
    std::optional<AccountFailure> failure;
    try {
        interrupted.uploadSupportImage(request, {});
    } catch (const AccountFailure& thrown) {
        failure = thrown;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, Code::serverUnavailable);
    EXPECT_TRUE(failure->retryable);
    ASSERT_TRUE(failure->suggestedAction);
    struct Case {
        widgets::InterfaceLanguage language;
        const char* message;
        const char* suggestion;
    };
    // One failure, thrown before either language is chosen here, must yield both wordings. The
    // sentence is therefore translated when it is shown, not when the upload fails.
    for (const Case& c : {Case{widgets::InterfaceLanguage::english,
                               "The image upload was interrupted. Check the network and try again.",
                               "Keep the current image and send again."},
                          Case{widgets::InterfaceLanguage::simplifiedChinese,
                               "图片上传中断，请检查网络后重试。", "保留当前图片并再次发送。"}}) {
        widgets::Localization::shared().setLanguage(c.language);
        EXPECT_EQ(widgets::localizedSentence(failure->message).toStdString(), c.message);
        EXPECT_EQ(widgets::localizedSentence(*failure->suggestedAction).toStdString(),
                  c.suggestion);
    }
    // The language setting is shared by the whole process, so leaving Chinese in place would
    // change the sentences later tests see.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST_F(SupportChatService, UseCasesSendAnImageThroughTheService) {
    // The answer already includes a READY attachment and asks for no bytes, so this test needs no
    // route for the content or complete step.
    answer("POST", "/support/client/attachments/init",
           R"({"attachmentId":"att_0001:x","clientAttachmentId":"client-attach-1",)"
           R"("state":"READY","uploadRequired":false,"attachment":)" +
               attachmentJSON("READY") + "}");
    answer("POST", "/support/client/messages", kMessage);
    SupportChatUseCases useCases(web);
    const std::string png("\x89PNG\r\n\x1a\nbody", 12);
    useCases.send(
        {" ", SupportImageUpload{png, "shot.png", "image/png"}, "client-0001", "client-attach-1"},
        {});
    const auto sent = service.requestsTo("/support/client/messages").at(0);
    // The caller passes an image and client ids but no attachment id. Finding att_0001:x in the
    // message body shows that the upload ran first and that its result was put into the message.
    EXPECT_NE(sent.body.find("att_0001:x"), std::string::npos);
}

}  // namespace
}  // namespace mirel::supportchat
