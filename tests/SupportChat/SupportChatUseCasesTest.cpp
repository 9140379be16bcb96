#include <gtest/gtest.h>

#include <memory>

#include "Mirel/SupportChat/Service/SupportChatUseCases.h"
#include "SupportChat/FakeSupportChatService.h"

namespace mirel::supportchat {
namespace {

using account::AccountFailure;
using testing::FakeSupportChatService;

// The eight signature bytes of a PNG file plus four of filler; the explicit length counts bytes,
// 12 here.
const std::string kPNG("\x89PNG\r\n\x1a\nrest", 12);
const std::string kJPEG("\xff\xd8\xff\xe0", 4);
constexpr const char* kGeneric = "请填写反馈内容或添加一张图片，文字最多 5000 个字符。";

class SupportChatUseCasesTest : public ::testing::Test {
protected:
    // Turns a call into a comparable string: the message of its AccountFailure, or "none" when it
    // returns. Another exception type is not caught and fails the test through the framework.
    std::string failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const AccountFailure& failure) {
            return failure.message;
        }
        return "none";
    }
    // A request without image or attachment identifier. The default client identifier meets the
    // rules, so a refusal comes from what the test passes in.
    SendSupportChatMessageRequest request(std::string text, std::string clientID = "client-0001") {
        return {std::move(text), std::nullopt, std::move(clientID), std::nullopt};
    }

    // Must stay declared before the use cases: members are initialised in declaration order, and
    // the next one is built from this pointer.
    std::shared_ptr<FakeSupportChatService> service = std::make_shared<FakeSupportChatService>();
    SupportChatUseCases useCases{service};
};

TEST_F(SupportChatUseCasesTest, PageRequestsOutsideTheRulesNeverReachTheService) {
    // 0 and 101 lie just outside the accepted page sizes; the call with 100 further down is the
    // upper edge that passes.
    EXPECT_EQ(failureOf([&] { useCases.loadMessages(std::nullopt, std::nullopt, 0, {}); }),
              "消息游标无效。");
    EXPECT_EQ(failureOf([&] { useCases.loadMessages(std::nullopt, std::nullopt, 101, {}); }),
              "消息游标无效。");
    // Two cursors at once are refused, although the page size of 50 is fine.
    EXPECT_EQ(failureOf([&] { useCases.loadMessages(1, 2, 50, {}); }), "消息游标无效。");
    EXPECT_EQ(failureOf([&] { useCases.markRead(0, {}); }), "消息标识无效。");
    // Has to come before the valid load below, which is recorded.
    EXPECT_TRUE(service->operations().empty());
    useCases.loadMessages(std::nullopt, 120, 100, {});
    ASSERT_EQ(service->callsOf("messages").size(), 1u);
    EXPECT_EQ(service->callsOf("messages")[0].messages.afterID, 120);
}

TEST_F(SupportChatUseCasesTest, TextAndIdentifierRules) {
    const std::string full(5000, 'a');
    struct Case {
        std::string text;
        std::string clientID;
        bool passes;
    };
    // The first row is 5004 characters long yet passes, because the blank ends are trimmed before
    // the limit of 5000 applies; one more letter in the second row fails. For identifiers, 7
    // characters fail and 64 pass.
    const std::vector<Case> cases = {
        {" \n" + full + "\n ", "client-0001", true},
        {full + "b", "client-0001", false},
        {"   \n", "client-0001", false},
        {"hi", "client1", false},      // 7 characters
        {"hi", "client 0001", false},  // a space
        {"hi", "client/0001", false},  // a slash
        {"hi", "client#0001", false},  // a number sign
        {"hi", std::string(64, 'x'), true},
        {"hi", "a.b_c:d-e", true},
        {"hi", "clïent-é-0001", true},  // accented letters
    };
    for (const Case& c : cases) {
        const std::string failure =
            failureOf([&] { useCases.send(request(c.text, c.clientID), {}); });
        EXPECT_EQ(failure == "none", c.passes) << c.clientID << " " << failure;
        if (!c.passes) {
            // Text and identifier refusals share one message, so the client identifier printed on
            // a failure tells the rows apart.
            EXPECT_EQ(failure, kGeneric);
        }
    }
    const auto sends = service->callsOf("send");
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(sends[0].send.text, full);  // trimmed
}

TEST_F(SupportChatUseCasesTest, ImageChecksInOrder) {
    struct Case {
        std::optional<std::string> attachmentID;
        SupportImageUpload image;
        std::string failure;
    };
    // Each refused row shows which check answers first. Junk bytes without an attachment
    // identifier report the identifier, and an empty image reports the size. The two large rows
    // pad the signature to 5,242,881 and 5,242,880 bytes, one past 5 × 1024 × 1024 and exactly on
    // it. The shorter RIFF row stops at 11 bytes, one before the WEBP mark is complete.
    const std::vector<Case> cases = {
        {std::nullopt, {"junk", "a.png", "image/png"}, "图片发送标识无效，请重新选择图片。"},
        {"attach-01", {"", "a.png", "image/png"}, "图片不能超过 5 MB。"},
        {"attach-01",
         {kPNG + std::string(5'242'881 - kPNG.size(), 'x'), "a.png", "image/png"},
         "图片不能超过 5 MB。"},
        {"attach-01",
         {kPNG + std::string(5'242'880 - kPNG.size(), 'x'), "a.png", "image/png"},
         "none"},
        {"attach-01", {kPNG, "a.png", "IMAGE/PNG"}, "none"},
        {"attach-01", {kJPEG, "a.jpg", "image/jpg"}, "请选择 PNG、JPEG 或 WebP 图片。"},
        {"attach-01", {"RIFF0000WEB", "a.webp", "image/webp"}, "请选择 PNG、JPEG 或 WebP 图片。"},
        {"attach-01", {"RIFF0000WEBP", "a.webp", "image/webp"}, "none"},
        {"attach-01", {kJPEG, "a.png", "image/png"}, "请选择 PNG、JPEG 或 WebP 图片。"},
        {"attach-01",
         {kPNG, std::string(256, 'n'), "image/png"},
         "请选择 PNG、JPEG 或 WebP 图片。"},
    };
    for (const Case& c : cases) {
        // Blank text is refused on its own, so the rows that pass show that an image makes up for
        // it.
        SendSupportChatMessageRequest send{"  ", c.image, "client-0001", c.attachmentID};
        EXPECT_EQ(failureOf([&] { useCases.send(send, {}); }), c.failure) << c.image.fileName;
    }
    // An image with blank text sends the image with an empty text and its attachment.
    const auto sends = service->callsOf("send");
    // Three rows expect "none": the PNG at the size limit, the upper-case type and the complete
    // WebP header.
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_EQ(sends[0].send.text, "");
    // The message carries the identifier the upload returned, not the "attach-01" of the request.
    EXPECT_EQ(sends[0].send.attachmentIDs, std::vector<std::string>{"attachment-1"});
}

// Each pair gets one property right and the other wrong, so dropping either the kind check or the
// state check lets one of them through.
TEST_F(SupportChatUseCasesTest, AnUploadThatIsNotAReadyScreenshotSendsNothing) {
    const SupportImageUpload image{kPNG, "a.png", "image/png"};
    for (const auto& [kind, state] : std::vector<std::pair<std::string, std::string>>{
             {"SCREENSHOT", "PENDING"}, {"LOG", "READY"}}) {
        service->uploadResult = SupportAttachment{
            "attachment-1", std::nullopt, kind, "a.png", "image/png", 12, state, std::nullopt};
        EXPECT_EQ(failureOf([&] {
                      useCases.send({"x", image, "client-0001", "attach-01"}, {});
                  }),
                  "图片尚未完成上传，请稍后重试。");
    }
    EXPECT_TRUE(service->callsOf("send").empty());
}

// A service that stops its caller during the upload.
class StoppingService final : public SupportChatServicing {
public:
    explicit StoppingService(std::stop_source& source) : source_(source) {}
    SupportConversation loadSupportConversation(const LoadSupportConversationRequest&,
                                                std::stop_token) override {
        return {};
    }
    SupportMessagePage loadSupportMessages(const LoadSupportMessagesRequest&,
                                           std::stop_token) override {
        return {};
    }
    SupportMessage sendSupportMessage(const SendSupportMessageRequest&, std::stop_token) override {
        // Lets the test tell a send that was stopped beforehand from one that went out and was
        // reported as cancelled afterwards.
        sent = true;
        return {};
    }
    void markSupportRead(const MarkSupportReadRequest&, std::stop_token) override {}
    SupportAttachment uploadSupportImage(const UploadSupportImageRequest& request,
                                         std::stop_token) override {
        // A SHA-256 digest is 32 bytes, hence 64 hexadecimal digits.
        EXPECT_EQ(request.sha256.size(), 64u);
        // The stop comes before a result that is otherwise acceptable, a READY SCREENSHOT, so
        // cancellation is the one reason left not to send.
        source_.request_stop();
        return {"attachment-1", std::nullopt, "SCREENSHOT", "a", "image/png", 1, "READY", {}};
    }
    bool sent = false;

private:
    // Not owned: the source must outlive this service, as it does in the test below, where it is
    // declared first.
    std::stop_source& source_;
};

TEST_F(SupportChatUseCasesTest, CancelledAfterTheUploadSendsNoMessage) {
    std::stop_source source;
    auto stopping = std::make_shared<StoppingService>(source);
    SupportChatUseCases cases(stopping);
    try {
        cases.send(
            {"x", SupportImageUpload{kPNG, "a.png", "image/png"}, "client-0001", "attach-01"},
            source.get_token());
        // Reached when the send returns normally, which is a failure here.
        ADD_FAILURE();
    } catch (const AccountFailure& failure) {
        EXPECT_EQ(failure.code, AccountFailure::Code::cancelled);
        EXPECT_TRUE(failure.retryable);
    }
    EXPECT_FALSE(stopping->sent);
}

}  // namespace
}  // namespace mirel::supportchat
