/*
 * Feeds hand-made HTTP answers to the static decoders of MirelAccountHTTPClient and checks which
 * data or AccountFailure comes out; no server runs. The envelope tests go through decodeEnvelope,
 * which judges status and body together, while httpFailure is asked directly about statuses and
 * the Retry-After header. The last test covers the labels, equality and JSON forms of the account
 * records. The interface language is set through a static setter and outlives a test, so the test
 * that changes it must put English back for the English sentences expected elsewhere.
 */
#include <gtest/gtest.h>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::account {
namespace {

using Code = AccountFailure::Code;

// Takes the body before the headers because few cases need headers; HTTPResponse itself holds them
// the other way round.
HTTPResponse answer(long status, std::string body, HTTPHeaders headers = {}) {
    return {status, std::move(headers), std::move(body)};
}

TEST(AccountEnvelope, SuccessNeedsASuccessCodeAndData) {
    // Success may be the number 0 or the text "200", and a data value of false is still data.
    // Members the decoder doesn't know, such as "extra", do no harm.
    EXPECT_EQ(
        MirelAccountHTTPClient::decodeEnvelope(answer(200, R"({"code":0,"data":true})")).boolean(),
        true);
    EXPECT_EQ(MirelAccountHTTPClient::decodeEnvelope(
                  answer(200, R"({"code":"200","data":false,"extra":1})"))
                  .boolean(),
              false);
    struct Case {
        long status;
        const char* body;
        Code code;
        const char* message;
    };
    // A success code without usable data, or a code that is null or a boolean, is an unreadable
    // answer. The text " 0" is not trimmed into a success, so it counts as a refusal. For code 7
    // the words choose the failure: the sentence that speaks of both a limit and a binding must
    // come out as rateLimited, so the limit wording wins over the conflict wording. A blank "msg"
    // gives way to "message", which is trimmed, and in the 404 case "error_description" wins over
    // "msg".
    const Case cases[] = {
        {200, R"({"code":0})", Code::invalidResponse,
         "The account service returned data that couldn't be read."},
        {200, R"({"code":0,"data":null})", Code::invalidResponse,
         "The account service returned data that couldn't be read."},
        {204, "", Code::invalidResponse,
         "The account service returned data that couldn't be read."},
        {200, R"({"code":null,"data":true})", Code::invalidResponse,
         "The account service returned data that couldn't be read."},
        {200, R"({"code":true,"data":true})", Code::invalidResponse,
         "The account service returned data that couldn't be read."},
        {200, R"({"code":" 0","data":true})", Code::invalidArgument,
         "The Mirel account service declined the request."},
        {200, R"({"code":7,"msg":"  ","message":" 昵称无效 "})", Code::invalidArgument, "昵称无效"},
        {200, R"({"code":7,"msg":"已达上限，且已被其他账号绑定"})", Code::rateLimited,
         "已达上限，且已被其他账号绑定"},
        {200, R"({"code":7,"msg":"邮箱已被其他账号绑定"})", Code::conflict, "邮箱已被其他账号绑定"},
        {404, R"({"msg":"m","error_description":"gone"})", Code::serviceDisabled, "gone"},
        {500, "<html>oops</html>", Code::serverUnavailable,
         "The request to the Mirel account service failed."},
    };
    for (const Case& item : cases) {
        try {
            MirelAccountHTTPClient::decodeEnvelope(answer(item.status, item.body));
            // Reached only when the decoder returns instead of throwing; without it an accepted
            // bad answer would pass unnoticed.
            ADD_FAILURE() << item.body;
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.code, item.code) << item.body;
            EXPECT_EQ(failure.message, item.message) << item.body;
        }
    }
}

// A service message of any length reaches the interface clipped where it is decoded, ending in an
// ellipsis, whether it comes in the envelope or in a failed request's body.
TEST(AccountEnvelope, LongServiceMessagesAreClippedWhereTheyAreDecoded) {
    const std::string huge(4 * 1024 * 1024, 'x');
    // The character takes three bytes in UTF-8, so 400 of them are 1200 bytes. This shows that the
    // limit counts characters and that no character is cut in half.
    const std::string chinese = [] {
        std::string text;
        for (int index = 0; index < 400; ++index) {
            text += "错";
        }
        return text;
    }();
    struct Case {
        long status;
        std::string body;
        std::string expected;
    };
    // The ellipsis counts towards the limit: 299 kept characters and the ellipsis make 300.
    const std::string clippedLatin = std::string(299, 'x') + "\u2026";
    std::string clippedChinese;
    for (int index = 0; index < 299; ++index) {
        clippedChinese += "错";
    }
    clippedChinese += "\u2026";
    // Exactly 300 characters fit, so this message must come back whole and without an ellipsis.
    const std::string exact(300, 'y');
    const Case cases[] = {
        {200, R"({"code":7,"msg":")" + huge + R"("})", clippedLatin},
        {400, R"({"error_description":")" + huge + R"("})", clippedLatin},
        {200, R"({"code":7,"message":")" + chinese + R"("})", clippedChinese},
        {200, R"({"code":7,"msg":")" + exact + R"("})", exact},
    };
    for (const Case& item : cases) {
        try {
            MirelAccountHTTPClient::decodeEnvelope(answer(item.status, item.body));
            // Prints a fixed word rather than the body, which can be 4 MiB long.
            ADD_FAILURE() << "accepted";
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.message, item.expected);
        }
    }
}

// The service's own failure sentences read in the interface language of the moment they are
// raised; the service's words (its "msg") stay as they came.
TEST(AccountEnvelope, FailureSentencesFollowTheInterfaceLanguage) {
    // Both ways out set the language back to English, and "(accepted)" stands for a body that
    // raised no failure, so such a case fails the comparison with a readable text.
    const auto sentenceIn = [](const char* locale, const char* body) {
        support::InterfaceLanguage::setCurrentLocaleIdentifier(locale);
        try {
            MirelAccountHTTPClient::decodeEnvelope(answer(200, body));
        } catch (const AccountFailure& failure) {
            // The sentence was chosen when the failure was raised, so changing the language before
            // returning it leaves it in the language under test.
            support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
            return failure.message;
        }
        support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
        return std::string("(accepted)");
    };
    EXPECT_EQ(sentenceIn("zh-Hans", R"({"code":0})"), "账户服务返回了无法识别的数据。");
    EXPECT_EQ(sentenceIn("en", R"({"code":0})"),
              "The account service returned data that couldn't be read.");
    EXPECT_EQ(sentenceIn("en", R"({"code":7,"msg":"邮箱已被其他账号绑定"})"),
              "邮箱已被其他账号绑定");
}

TEST(AccountEnvelope, StatusMappingAndRetryAfter) {
    struct Case {
        long status;
        Code code;
        bool retryable;
    };
    // The body is empty, so the status alone decides. 405 and 418 share their code with 503 but
    // can't be retried, so callers have to read `retryable` and not infer it from the code.
    for (const Case& item :
         {Case{400, Code::invalidArgument, false}, Case{401, Code::sessionExpired, false},
          Case{403, Code::permissionDenied, false}, Case{409, Code::conflict, false},
          Case{424, Code::sessionExpired, false}, Case{429, Code::rateLimited, true},
          Case{503, Code::serverUnavailable, true}, Case{405, Code::serverUnavailable, false},
          Case{418, Code::serverUnavailable, false}}) {
        const AccountFailure failure = MirelAccountHTTPClient::httpFailure(answer(item.status, ""));
        EXPECT_EQ(failure.code, item.code) << item.status;
        EXPECT_EQ(failure.retryable, item.retryable) << item.status;
        // A suggested action is present exactly when a retry is possible.
        EXPECT_EQ(failure.suggestedAction.has_value(), item.retryable) << item.status;
    }
    struct After {
        const char* header;
        std::optional<std::int64_t> seconds;
    };
    // Only a whole number with an optional sign is read. The result is held between 0 and 3600
    // seconds: -5 becomes 0 and 7200 becomes 3600. An HTTP date, a leading space or a fraction
    // gives no value rather than a guess.
    for (const After& item :
         {After{"120", 120}, After{"+30", 30}, After{"-5", 0}, After{"7200", 3600},
          After{"Wed, 21 Oct 2015 07:28:00 GMT", {}}, After{" 5", {}}, After{"1.5", {}}}) {
        EXPECT_EQ(
            MirelAccountHTTPClient::httpFailure(answer(429, "", {{"retry-after", item.header}}))
                .retryAfterSeconds,
            item.seconds)
            << item.header;
    }
}

TEST(AccountRecords, DerivedNamesAndJSONForms) {
    // Surrounding white space is trimmed from the email, and the text of two spaces counts as
    // absent, so both labels fall back to the address.
    AccountUser user{"42", {}, std::string(" a@b.cn\n"), std::string("  "), {}, {}};
    EXPECT_EQ(user.accountDisplayLabel(), "a@b.cn");
    EXPECT_EQ(user.resolvedDisplayName(), "a@b.cn");
    user.email = "  ";
    EXPECT_EQ(user.accountDisplayLabel(), "WeChat account");
    EXPECT_EQ(user.resolvedDisplayName(), "WeChat account");
    AccountUser bound = user;
    // An untouched wechatBound is not the same as false, and equality has to tell them apart.
    bound.wechatBound = false;
    EXPECT_NE(user, bound);

    // The stored names are snake case and matched exactly; neither capitals nor the C++ spelling
    // is read.
    EXPECT_EQ(accountFailureCodeFromString("rate_limited"), Code::rateLimited);
    EXPECT_FALSE(accountFailureCodeFromString("RATE_LIMITED"));
    EXPECT_FALSE(accountFailureCodeFromString("rateLimited"));
    const AccountFailure failure(Code::conflict, "x", false);
    const std::string text = scene::LosslessJSONValueCodec::encode(failure.toJSON());
    // An unset optional is left out of the JSON, not written as null, and reading must accept its
    // absence.
    EXPECT_EQ(text.find("retryAfterSeconds"), std::string::npos);
    EXPECT_EQ(AccountFailure::fromJSON(failure.toJSON()), failure);

    EXPECT_EQ(scene::LosslessJSONValueCodec::encode(AccountSessionState::guest().toJSON()),
              R"({"guest":{}})");
    // The state is an object with one key that names the case. Two keys would make the state
    // ambiguous, so they are refused even though each is well formed.
    EXPECT_THROW(AccountSessionState::fromJSON(scene::LosslessJSONValueCodec::decode(
                     R"({"guest":{},"authenticated":{"_0":{"id":"1"}}})")),
                 std::exception);
    const AccountSessionState signedIn = AccountSessionState::authenticated(bound);
    EXPECT_EQ(AccountSessionState::fromJSON(signedIn.toJSON()), signedIn);
}

}  // namespace
}  // namespace mirel::account
