/*
 * Runs the message use cases through an account client against a local HTTP service, and checks
 * both what comes back and what was sent. The helpers write the JSON by hand, so a test can spoil
 * one field at a time; the page is then put behind a token check and fetched as the signed-in
 * user. The local service keeps the requests it received, and the tests count them to tell a
 * refusal before sending from a failed answer.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Notifications/Messages/AppMessageUseCases.h"
#include "Mirel/Notifications/Messages/MirelAppMessageService.h"
#include "TestSupport/TestSupport.h"

namespace mirel::notifications {
namespace {

using account::AccountFailure;
using account::testing::AccountClientFixture;
using account::testing::envelope;

using mirel::testing::repeated;

// The id and extra go in as raw JSON: "43" becomes an integer, while "\"42\"" becomes a text. The
// title and read flag are put between quotes unescaped, so they must not hold quotes or
// backslashes. A non-empty extra has to start with its own comma.
std::string record(const std::string& id, const std::string& title = "Welcome",
                   const std::string& readFlag = "0", const std::string& extra = "") {
    return R"({"id":)" + id + R"(,"title":")" + title +
           R"(","content":"Hello there","readFlag":")" + readFlag +
           R"(","createTime":"2026-03-01 09:30:00")" + extra + "}";
}

// Takes the records already joined by commas. The numbers are raw JSON too, so a test can send a
// total as a text, such as "\"+2\"".
std::string page(const std::string& records, const std::string& total = "1",
                 const std::string& size = "100", const std::string& current = "1") {
    return R"({"records":[)" + records + R"(],"total":)" + total + R"(,"size":)" + size +
           R"(,"current":)" + current + "}";
}

class AppMessageServiceTest : public AccountClientFixture {
protected:
    // Signs in before each test, since the route set up by answer turns away a request without a
    // valid token.
    AppMessageServiceTest() { storeSession(); }

    // Can be called again within a test: the newest data is what later loads get. The handler
    // keeps its own copy of the data, because it runs after this call has returned.
    void answer(const std::string& data) {
        service.on("GET", "/app/messages",
                   [this, data](const httplib::Request& request, httplib::Response& response) {
                       const std::string bearer = request.get_header_value("Authorization");
                       // "Bearer " is 7 characters long. The length is checked first because
                       // substr(7) throws on a shorter header.
                       if (bearer.size() < 7 || !service.isValidAccessToken(bearer.substr(7))) {
                           response.status = 401;
                           return;
                       }
                       response.set_content(envelope(data), "application/json");
                   });
    }
    LoadAppMessagesResult load(LoadAppMessagesRequest request = {}) {
        return useCases.load.execute(request, {});
    }
    // Catches only AccountFailure, so any other exception escapes and fails the test by itself.
    // When nothing is thrown, the test is marked as failed and a cancelled failure is returned
    // just to give the caller a value.
    AccountFailure failure(const std::function<void()>& call) {
        try {
            call();
        } catch (const AccountFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return AccountFailure::cancelled();
    }

    AppMessageUseCases useCases{std::make_shared<MirelAppMessageService>(client)};
};

TEST_F(AppMessageServiceTest, LoadsAPageWithItsQueryAndConvertsRecords) {
    // The first record has a quoted id and spaces around its title and HTML, all to be trimmed;
    // the total is a text with a plus sign and must still be read as 2.
    answer(page(record("\"42\"", "  Welcome  ", "1", R"(,"contentHtml":"  <p>Hi</p> ")") + "," +
                    record("43"),
                "\"+2\"", "\"100\"", "1"));
    const LoadAppMessagesResult result = load();
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.total, 2);
    EXPECT_EQ(result.messages[0].id, "42");
    EXPECT_EQ(result.messages[0].title, "Welcome");
    EXPECT_EQ(result.messages[0].contentHTML, "<p>Hi</p>");
    EXPECT_TRUE(result.messages[0].isRead);
    EXPECT_EQ(result.messages[1].id, "43");  // an integer identifier becomes its text
    EXPECT_FALSE(result.messages[1].isRead);
    // 09:30 in Shanghai is 01:30 UTC.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                  result.messages[0].createdAt.time_since_epoch())
                  .count(),
              1772328600);
    const auto requests = service.requestsTo("/app/messages");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, "current=1&size=100");
    EXPECT_NE(requests[0].header("Authorization").find("Bearer "), std::string::npos);

    // The third field asks for unread messages only, which adds readFlag=0 to the query; the load
    // above left it unset and sent no such parameter.
    load({1, 100, true});
    // The local service records the parameters sorted by name.
    EXPECT_EQ(service.requestsTo("/app/messages").back().query, "current=1&readFlag=0&size=100");
}

TEST_F(AppMessageServiceTest, RefusesBadPagesBeforeSending) {
    // Page numbers start at 1 and the size runs from 1 to 100, so each request here is just
    // outside one of those bounds.
    for (const LoadAppMessagesRequest& request :
         {LoadAppMessagesRequest{0, 10, false}, LoadAppMessagesRequest{1, 0, false},
          LoadAppMessagesRequest{1, 101, false}}) {
        EXPECT_EQ(failure([&] { load(request); }).message, "通知分页参数无效。");
    }
    EXPECT_TRUE(service.requestsTo("/app/messages").empty());
}

TEST_F(AppMessageServiceTest, RejectsUnreadablePagesAndLeavesOutBadRecords) {
    const std::string unreadable = "The account service returned data that couldn't be read.";
    // Each of these spoils the page as a whole, so the load fails instead of dropping a record. In
    // the fourth, one of the two records has a blank title, but they are counted against the size
    // of 1 before bad ones are left out, so it fails as well.
    const std::vector<std::pair<const char*, std::string>> pages = {
        {"total with a letter", page(record("1"), "\"1a\"")},
        {"empty total", page(record("1"), "\"\"")},
        {"more records than size", page(record("1") + "," + record("2"), "2", "1")},
        {"more records than size, one bad", page(record("1") + "," + record("2", "  "), "2", "1")},
        {"current 0", page(record("1"), "1", "100", "0")},
    };
    for (const auto& [name, data] : pages) {
        answer(data);
        EXPECT_EQ(failure([&] { load(); }).message, unreadable) << name;
    }

    // Each bad record is left out; the good one between them still arrives.
    const std::string combining = "a" + repeated("\u0301", 2000);
    // The combining text is one "a" followed by 2000 accents of two bytes each: 4001 bytes that
    // show as a single character. A limit on characters alone would let it through, so this case
    // needs the limit on bytes.
    const std::vector<std::pair<const char*, std::string>> badRecords = {
        {"title of spaces", record("2", "   ")},
        {"read flag with a space", record("3", "T", " 1")},
        {"read flag 2", record("4", "T", "2")},
        {"title of 121", record("5", repeated("t", 121))},
        {"one character of 4001 bytes", record("6", combining)},
        {"unreadable time",
         R"({"id":"7","title":"T","content":"C","readFlag":"0","createTime":"yesterday"})"},
        {"title not a text", R"({"id":"8","title":7,"content":"C","readFlag":"0",)"
                             R"("createTime":"2026-03-01 09:30:00"})"},
    };
    for (const auto& [name, bad] : badRecords) {
        // With a bad record on both sides, a load that stopped at the first bad one would lose the
        // good one. The total stays at the 3 the service gave, though one message is left.
        answer(page(bad + "," + record("1") + "," + bad, "3"));
        const LoadAppMessagesResult result = load();
        ASSERT_EQ(result.messages.size(), 1u) << name;
        EXPECT_EQ(result.messages[0].id, "1") << name;
        EXPECT_EQ(result.total, 3) << name;
    }
    // A title of 120 is the longest accepted, against the 121 refused above. The HTML key is
    // matched by exact case, so "contentHTML" is ignored where "contentHtml" is read.
    answer(page(record("1", repeated("t", 120), "0", R"(,"contentHTML":"<b>x</b>")")));
    const LoadAppMessagesResult accepted = load();
    EXPECT_EQ(accepted.messages[0].contentHTML, std::nullopt);
    // HTML made of spaces is trimmed to nothing and counts as absent, not as an empty text.
    answer(page(record("1", "T", "0", R"(,"contentHtml":"   ")")));
    EXPECT_EQ(load().messages[0].contentHTML, std::nullopt);
}

TEST_F(AppMessageServiceTest, MarksReadByPathAndChecksTheAnswer) {
    // An identifier with a letter, an empty one and one of 33 digits are all refused.
    for (const std::string& id : {std::string("12a"), std::string(), repeated("1", 33)}) {
        EXPECT_EQ(failure([&] { useCases.markRead.execute({id}, {}); }).message, "通知标识无效。");
    }
    service.on("POST", "/app/messages/77/read",
               [](const httplib::Request&, httplib::Response& response) {
                   response.set_content(envelope("true"), "application/json");
               });
    EXPECT_TRUE(useCases.markRead.execute({"77"}, {}).isRead);
    // The request itself succeeds here, but its data is false, which must become a failure rather
    // than a message reported as unread.
    service.on("POST", "/app/messages/78/read",
               [](const httplib::Request&, httplib::Response& response) {
                   response.set_content(envelope("false"), "application/json");
               });
    EXPECT_EQ(failure([&] { useCases.markRead.execute({"78"}, {}); }).message,
              "这条通知不存在或不属于当前账号。");
}

TEST_F(AppMessageServiceTest, A401RefreshesOnceThenFails) {
    answer(page(record("1")));
    load();
    // The stored token now gets a 401, so the next load makes two message requests with one token
    // refresh between them.
    service.revokeAllAccessTokens();
    service.clearRequests();
    EXPECT_EQ(load().messages.size(), 1u);
    EXPECT_EQ(service.requestsTo("/app/messages").size(), 2u);
    EXPECT_EQ(service.requestsTo("/oauth2/token").size(), 1u);
    // This route refuses even a fresh token. The load must give up after its one retry, with the
    // same counts as before, instead of refreshing forever.
    service.on("GET", "/app/messages",
               [](const httplib::Request&, httplib::Response& response) { response.status = 401; });
    service.clearRequests();
    EXPECT_EQ(failure([&] { load(); }).code, AccountFailure::Code::sessionExpired);
    EXPECT_EQ(service.requestsTo("/app/messages").size(), 2u);
    EXPECT_EQ(service.requestsTo("/oauth2/token").size(), 1u);
}

}  // namespace
}  // namespace mirel::notifications
