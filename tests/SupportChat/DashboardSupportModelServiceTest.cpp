/*
 * Runs DashboardSupportModel over the real service client and curl transport against a local HTTPS
 * server. The server's handlers read two atomics at request time, so the test changes the answers
 * by setting them. Loads finish asynchronously, so the test waits on the model's state before it
 * checks results. Polling intervals of an hour keep timed loads out of the way, so the loads come
 * from the test's own calls.
 */
#include <httplib.h>

#include <atomic>
#include <memory>

#include "Account/AccountClientFixture.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/SupportChat/Models/DashboardSupportModel.h"
#include "Mirel/SupportChat/Service/MirelSupportChatService.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::supportchat {
namespace {

using account::testing::envelope;
using Phase = DashboardSupportPhase::Case;
using workspace::testing::waitUntil;

// The chat model over the real web calls and the local HTTPS service: each account sees its own
// conversation, failures reach the page's phase, and a switch of account starts over.
class SupportModelOverTheService : public account::testing::AccountClientFixture {
protected:
    SupportModelOverTheService() {
        storeSession();
        service.on("GET", "/support/client/conversation",
                   [this](const httplib::Request&, httplib::Response& response) {
                       if (failing) {
                           response.status = 503;
                           return;
                       }
                       response.set_content(
                           envelope(R"({"id":1,"productCode":"mirel","lastMessageId":)" +
                                    std::to_string(account.load() * 10) +
                                    R"(,"createdAt":"2024-05-01T10:00:00Z"})"),
                           "application/json");
                   });
        service.on("GET", "/support/client/messages",
                   [this](const httplib::Request&, httplib::Response& response) {
                       // The same number the conversation gives as lastMessageId, for example 20
                       // for account 2, so the two answers agree.
                       const std::string id = std::to_string(account.load() * 10);
                       response.set_content(
                           envelope(R"({"items":[{"id":)" + id +
                                    R"(,"senderType":"STAFF","type":"TEXT","text":"for account )" +
                                    std::to_string(account.load()) +
                                    R"(","createdAt":"2024-05-01T10:00:00Z"}]})"),
                           "application/json");
                   });
        // Built last, once the session is stored and the handlers are in place.
        model = std::make_unique<DashboardSupportModel>(
            SupportChatUseCases(std::make_shared<MirelSupportChatService>(
                client,
                std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()))),
            nullptr,
            DashboardSupportPollingIntervals{std::chrono::hours(1), std::chrono::hours(1)});
    }

    // Atomic because the handlers run on the server's threads while the test sets the values from
    // its own.
    std::atomic<int> account{1};
    std::atomic<bool> failing{false};
    std::unique_ptr<DashboardSupportModel> model;
};

TEST_F(SupportModelOverTheService, LoadsFailsAndFollowsAnAccountSwitch) {
    model->open(std::string("user-1"));
    ASSERT_TRUE(waitUntil([&] { return model->phase().value == Phase::loaded; }));
    ASSERT_EQ(model->messages().size(), 1u);
    EXPECT_EQ(model->messages()[0].text, "for account 1");

    // Only the conversation request answers 503; the messages handler ignores this flag.
    failing = true;
    model->reload();
    // The phase stays loaded throughout, so waiting for it would prove nothing. The end of the
    // running load is the sign that the failure has been handled.
    ASSERT_TRUE(waitUntil([&] { return !model->isLoadRunning(); }));
    EXPECT_EQ(model->phase().value, Phase::loaded);  // what is shown stays shown
    EXPECT_EQ(model->messages().size(), 1u);

    // Another account signs in: its own session and conversation.
    failing = false;
    // The account and its session have to change before synchronize(), because the load it starts
    // depends on both.
    account = 2;
    storeSession();
    model->synchronize(std::string("user-2"));
    // Checked without waiting: the first account's messages must be gone by the time synchronize()
    // returns, so that they never show under the second.
    EXPECT_TRUE(model->messages().empty());
    ASSERT_TRUE(waitUntil([&] { return !model->messages().empty(); }));
    EXPECT_EQ(model->messages()[0].text, "for account 2");

    // Signed out on the service: the page asks for a sign-in.
    client->clearLocalSession();
    // The failing flag is off again, so loginRequired comes from the missing session and not from
    // a 503.
    model->reload();
    ASSERT_TRUE(waitUntil([&] { return model->phase().value == Phase::loginRequired; }));
}

}  // namespace
}  // namespace mirel::supportchat
