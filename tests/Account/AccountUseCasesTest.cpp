/*
 * Checks the rules applied to account input before a request goes out and to service payloads
 * after an answer comes in. The text rules are called directly, while the use cases run with no
 * service behind them, so what they report comes from their own checks. A
 * MirelServiceConfiguration refuses bad settings when it is built, then joins addresses and vets
 * avatar links; the user payload test passes one in as well. Failures are compared by code or by
 * their sentence where several rules share one code.
 */
#include <gtest/gtest.h>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/AccountUseCases.h"
#include "Mirel/Account/Service/MirelServiceConfiguration.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::account {
namespace {

using Code = AccountFailure::Code;

TEST(AccountTextRules, RequestIDsTokensAddressesAndCodes) {
    // Seven characters are too few and eight are enough; at the other end 96 pass and 97 don't. A
    // space or a slash is refused at a fitting length, while letters outside ASCII are accepted.
    EXPECT_FALSE(AccountTextRules::isValidRequestID("abcdefg"));
    EXPECT_TRUE(AccountTextRules::isValidRequestID("abcdefgh"));
    EXPECT_TRUE(AccountTextRules::isValidRequestID(std::string(96, 'a')));
    EXPECT_FALSE(AccountTextRules::isValidRequestID(std::string(97, 'a')));
    EXPECT_FALSE(AccountTextRules::isValidRequestID("request 1234"));
    EXPECT_FALSE(AccountTextRules::isValidRequestID("request/1234"));
    EXPECT_TRUE(AccountTextRules::isValidRequestID("请求标识一二三四-五"));
    // A generated ID has to pass the same rule, and 44 characters lie well inside 8 to 96.
    EXPECT_EQ(AccountTextRules::makeRequestID().size(), 44u);

    EXPECT_FALSE(AccountTextRules::isOpaqueToken(std::string(31, 'a')));
    // This one has 40 characters, more than the 31 refused above, so the full stop is what rules
    // it out.
    EXPECT_FALSE(AccountTextRules::isOpaqueToken(std::string(39, 'a') + "."));
    EXPECT_TRUE(AccountTextRules::isOpaqueToken(std::string(128, 'Z')));

    // Returns the trimmed address in lower case, or nothing when it isn't acceptable.
    EXPECT_EQ(AccountTextRules::normalizedEmail("  Ada@Example.COM \n"), "ada@example.com");
    // In turn: nothing before the @, no dot in the domain, a space inside, and empty text.
    for (const char* bad : {"@a.cn", "ada@examplecom", "a da@b.cn", ""}) {
        EXPECT_FALSE(AccountTextRules::normalizedEmail(bad)) << bad;
    }
    // The 121 letters and the 8 characters after them make 129, which is too long.
    EXPECT_FALSE(AccountTextRules::normalizedEmail(std::string(121, 'a') + "@b.cn.cn"));

    EXPECT_TRUE(AccountTextRules::isVerificationCode("123456"));
    // Decimal digits of other scripts count too. These six take 12 bytes in UTF-8, so the length
    // is counted in characters.
    EXPECT_TRUE(AccountTextRules::isVerificationCode("١٢٣٤٥٦"));
    EXPECT_FALSE(AccountTextRules::isVerificationCode("12345"));
    EXPECT_FALSE(AccountTextRules::isVerificationCode("1234567"));
    EXPECT_FALSE(AccountTextRules::isVerificationCode("12a456"));

    // The upper end is the largest signed 64-bit number. A leading zero is refused because it
    // would give one ID two spellings.
    EXPECT_TRUE(AccountTextRules::isCanonicalSnowflake("9223372036854775807"));
    EXPECT_FALSE(AccountTextRules::isCanonicalSnowflake("9223372036854775808"));
    EXPECT_FALSE(AccountTextRules::isCanonicalSnowflake("0123"));
}

// Sets only the opening bytes FF D8 FF and the closing bytes FF D9, with zeros between, so the
// result can't be decoded as a picture. `size` must be at least 5 to keep the two marks apart;
// below 2 the index would wrap around.
std::string jpeg(std::size_t size) {
    std::string data(size, '\0');
    data[0] = '\xFF';
    data[1] = '\xD8';
    data[2] = '\xFF';
    data[size - 2] = '\xFF';
    data[size - 1] = '\xD9';
    return data;
}

TEST(AccountUseCases, AvatarRules) {
    struct Case {
        AccountAvatarUpload avatar;
        const char* message;  // nullptr: accepted
    };
    const char* unsafe = "头像需要是 5 MB 以内的安全 JPEG 图片。";
    const char* size = "头像尺寸需要在 128 到 4096 像素之间。";
    // 5242880 bytes is 5 x 1024 x 1024 and still passes; one byte more doesn't. The file extension
    // and the type are compared without regard to case. Besides the range for each side there is a
    // limit on the area: 4000 x 4000 is 16,000,000 pixels and passes, while 4096 x 4096 is
    // 16,777,216 and fails although both sides are in range. Both dimensions may be missing, but
    // one alone is incomplete.
    const Case cases[] = {
        {{jpeg(100), "a.jpg", "image/jpeg", {}, {}}, nullptr},
        {{jpeg(5242880), "A.JPEG", "IMAGE/JPEG", 4000, 4000}, nullptr},
        {{jpeg(5242881), "a.jpg", "image/jpeg", {}, {}}, unsafe},
        {{jpeg(100), "a.jpg", "image/png", {}, {}}, unsafe},
        {{jpeg(100), "a b.jpg", "image/jpeg", {}, {}}, unsafe},
        {{"\xFF\xD8\xFF\x00\xFF\xD8", "a.jpg", "image/jpeg", {}, {}}, unsafe},
        {{jpeg(100), "a.jpg", "image/jpeg", 4096, 4096}, size},
        {{jpeg(100), "a.jpg", "image/jpeg", 127, 200}, size},
        {{jpeg(100), "a.jpg", "image/jpeg", 200, {}}, "头像尺寸信息不完整。"},
    };
    for (const Case& item : cases) {
        if (item.message == nullptr) {
            EXPECT_NO_THROW(AccountUseCases::validateAvatar(item.avatar)) << item.avatar.fileName;
            continue;
        }
        try {
            AccountUseCases::validateAvatar(item.avatar);
            ADD_FAILURE() << item.avatar.fileName;
        } catch (const AccountFailure& failure) {
            EXPECT_EQ(failure.message, item.message);
            EXPECT_EQ(failure.code, Code::invalidArgument);
        }
    }
}

TEST(AccountUseCases, ChecksRunInOrderBeforeCancellationAndNothingIsSent) {
    // The null arguments mean there is nothing to send through, so a call has to end in one of the
    // checks below.
    AccountUseCases useCases(nullptr, CopyAccountIDUseCase(nullptr));
    std::stop_source stopped;
    // Stopped before the first call, so a check that comes after the cancellation test would show
    // up as cancelled.
    stopped.request_stop();
    auto codeOf = [](auto&& call) {
        try {
            call();
        } catch (const AccountFailure& failure) {
            return failure.code;
        }
        // Stands for a call that returned normally; no expectation below uses this code, so it
        // can't be taken for the right answer.
        return Code::conflict;
    };
    // All three fields are bad and the stop is requested, yet the five-character request ID is
    // what gets reported: it is checked first.
    EXPECT_EQ(codeOf([&] {
                  useCases.login({"bad", "x", "short"}, stopped.get_token());
              }),
              Code::invalidArgument);
    // With a valid request ID the email is next, although the code "x" is wrong as well.
    EXPECT_EQ(codeOf([&] {
                  useCases.login({"bad", "x", "request_12345"}, {});
              }),
              Code::invalidEmail);
    EXPECT_EQ(codeOf([&] {
                  useCases.login({"a@b.cn", "x", "request_12345"}, {});
              }),
              Code::invalidVerificationCode);
    // The address is valid once trimmed, so every field passes and only now does the stop request
    // show.
    EXPECT_EQ(codeOf([&] {
                  useCases.login({" A@B.cn ", "123456", "request_12345"}, stopped.get_token());
              }),
              Code::cancelled);
    // A malformed ticket is reported as an expired session, not as a bad argument.
    EXPECT_EQ(codeOf([&] {
                  useCases.loginWithWechatTicket({"short", "request_12345"}, {});
              }),
              Code::sessionExpired);
    // Trimming leaves a single character, which is too short for a name.
    EXPECT_EQ(codeOf([&] {
                  useCases.updateProfile({" a ", {}, "request_12345"}, {});
              }),
              Code::invalidArgument);
}

TEST(AccountServiceConfiguration, ValidatesAndBuildsAddresses) {
    // Gives the failure sentence, or empty text when the configuration is accepted. The defaults
    // are valid, so each call shows the effect of what it changes.
    auto refused = [](std::string base, bool loopback = false, double timeout = 15,
                      MirelServiceEndpoints endpoints = {}) -> std::string {
        try {
            MirelServiceConfiguration(base, "mirel", "abc", timeout, endpoints, loopback);
            return "";
        } catch (const AccountFailure& failure) {
            return failure.message;
        }
    };
    EXPECT_EQ(refused("https://api.example.com/x?y=1"), "服务地址无效。");
    // An empty user name before the @ is refused just as a query in the base address is.
    EXPECT_EQ(refused("https://@api.example.com/x"), "服务地址无效。");
    // Plain HTTP needs both the loopback switch and a local host; the switch alone doesn't open it
    // for other hosts.
    EXPECT_EQ(refused("http://localhost/x"), "服务地址必须使用 HTTPS。");
    EXPECT_EQ(refused("http://localhost/x", true), "");
    EXPECT_EQ(refused("http://example.com/x", true), "服务地址必须使用 HTTPS。");
    EXPECT_EQ(refused("https://example.com", false, 0.99), "账户服务配置不完整。");
    EXPECT_EQ(refused("https://example.com", false, 120), "");
    MirelServiceEndpoints endpoints;
    // By the URL rules a reference that starts with two slashes names a host, so a path of this
    // form could lead away from the base address.
    endpoints.emailCode = "//x";
    EXPECT_EQ(refused("https://example.com", false, 15, endpoints), "账户服务路径无效。");

    // The slash at the end of the base must not be doubled when a path is joined, and the base's
    // own path has to stay in front.
    const MirelServiceConfiguration configuration("https://api.example.com/v1/", "mirel", "abc", 15,
                                                  {});
    EXPECT_EQ(configuration.url("/app/mail/code"), "https://api.example.com/v1/app/mail/code");
    EXPECT_EQ(configuration.url("/a", {{"type", "avatar"}}),
              "https://api.example.com/v1/a?type=avatar");
    EXPECT_EQ(configuration.avatarURL(std::string("/app/file/preview?fileKey=u/1.jpg")),
              "https://api.example.com/v1/app/file/preview?fileKey=u/1.jpg");
    // The host is compared without regard to case, and the result is spelled as in the
    // configuration.
    EXPECT_EQ(configuration.avatarURL(
                  std::string("https://API.example.com/v1/app/file/preview?fileKey=k")),
              "https://api.example.com/v1/app/file/preview?fileKey=k");
    // Each entry departs from the accepted form in one way. Even port 443, the default for HTTPS,
    // is refused when written out, and the path is compared with regard to case.
    for (const char* bad :
         {"/app/file/preview/?fileKey=k", "/App/file/preview?fileKey=k",
          "/app/file/preview?fileKey=k&x=1", "/app/file/preview?fileKey=a/../b",
          "/app/file/preview", "https://other.example.com/v1/app/file/preview?fileKey=k",
          "http://api.example.com/v1/app/file/preview?fileKey=k",
          "https://api.example.com:443/v1/app/file/preview?fileKey=k",
          "https://api.example.com/v1/app/file/preview?fileKey=k#f"}) {
        EXPECT_FALSE(configuration.avatarURL(std::string(bad))) << bad;
    }
    EXPECT_TRUE(MirelServiceConfiguration::isValidFileKey(std::string(512, 'k')));
    // After the length come slashes at either end, an empty segment, a dot segment, a backslash
    // and control characters. The bytes C2 85 are the control character U+0085; the literal is
    // split because the "b" would otherwise be read as part of the hex escape.
    for (std::string bad :
         {std::string(513, 'k'), std::string("/a"), std::string("a/"), std::string("a//b"),
          std::string("a/./b"), std::string("a\\b"), std::string("a\tb"),
          std::string("a\xC2\x85"
                      "b")}) {
        EXPECT_FALSE(MirelServiceConfiguration::isValidFileKey(bad)) << bad;
    }
}

TEST(AccountWirePayloads, WechatStartStatusUserAndDates) {
    const std::string token(32, 'T');
    const std::string state(32, 's');
    // The defaults of 120 and 2 are accepted, so a failure comes from the address or from the one
    // number a call changes.
    auto start = [&](std::string url, std::int64_t expires = 120, std::int64_t interval = 2) {
        return MirelWechatLoginStartPayload{token, token, url, expires, interval}.result(
            "request_1", {});
    };
    // The scheme is written in capitals on purpose, since it has to be matched without regard to
    // case.
    const std::string good =
        "HTTPS://open.weixin.qq.com/connect/qrconnect?appid=x&scope=snsapi_login&state=" + state;
    EXPECT_NO_THROW(start(good));
    // In turn: plain HTTP, a written-out port, a slash after the path, another scope, and a state
    // of 31 characters where 32 are accepted.
    for (const std::string& bad :
         {std::string("http://open.weixin.qq.com/connect/qrconnect?scope=snsapi_login&state=") +
              state,
          std::string(
              "https://open.weixin.qq.com:443/connect/qrconnect?scope=snsapi_login&state=") +
              state,
          std::string("https://open.weixin.qq.com/connect/qrconnect/?scope=snsapi_login&state=") +
              state,
          std::string("https://open.weixin.qq.com/connect/qrconnect?scope=other&state=") + state,
          std::string("https://open.weixin.qq.com/connect/qrconnect?scope=snsapi_login&state=") +
              std::string(31, 's')}) {
        EXPECT_THROW(start(bad), AccountFailure) << bad;
    }
    EXPECT_THROW(start(good, 59), AccountFailure);
    EXPECT_THROW(start(good, 120, 6), AccountFailure);

    // A pending login needs no ticket. An authorized one does, and 31 characters are too few; a
    // status outside the known names is refused, not taken as pending.
    EXPECT_EQ(MirelWechatLoginStatusPayload({"pending", {}}).result().status,
              PollAccountWechatLoginResult::Status::pending);
    EXPECT_THROW(MirelWechatLoginStatusPayload({"authorized", std::string(31, 't')}).result(),
                 AccountFailure);
    EXPECT_THROW(MirelWechatLoginStatusPayload({"DONE", {}}).result(), AccountFailure);

    const MirelServiceConfiguration configuration("https://api.example.com", "mirel", "abc", 15,
                                                  {});
    auto decodeUser = [](const char* json) {
        return MirelUserPayload::fromJSON(scene::LosslessJSONValueCodec::decode(json));
    };
    // A numeric ID becomes text, and a missing WeChat flag becomes false.
    AccountUser user =
        decodeUser(R"({"id":123,"email":" A@B.CN "})").accountUser({}, configuration);
    EXPECT_EQ(user.id, "123");
    EXPECT_EQ(user.email, "a@b.cn");
    EXPECT_EQ(user.wechatBound, false);
    // The payload has no email, so the address handed in by the caller is used, in lower case as
    // well.
    EXPECT_EQ(
        decodeUser(R"({"id":" 77 "})").accountUser(std::string("X@y.cn"), configuration).email,
        "x@y.cn");
    // A malformed ID already fails as a decoding error, while a missing one is reported as an
    // AccountFailure.
    EXPECT_THROW(decodeUser(R"({"id":"0123"})"), MirelWireDecodingFailure);
    EXPECT_THROW(decodeUser(R"({"id":0})"), MirelWireDecodingFailure);
    EXPECT_THROW(decodeUser(R"({})").accountUser({}, configuration), AccountFailure);

    using namespace std::chrono;
    // Noon UTC. The texts without a zone are read as UTC+8, so 20:00 there is 12:00 here. Up to
    // nine digits of fraction are accepted, but a date without a time isn't.
    const auto utc = sys_days(2024y / 5 / 1) + 12h;
    EXPECT_EQ(parseServerDate("2024-05-01T12:00:00.250Z"), utc + 250ms);
    EXPECT_EQ(parseServerDate("2024-05-01T20:00:00+08:00"), utc);
    EXPECT_EQ(parseServerDate("2024-05-01T20:00:00.000000000"), utc);
    EXPECT_EQ(parseServerDate("2024-05-01 20:00:00"), utc);
    EXPECT_THROW(parseServerDate("2024-05-01"), AccountFailure);
}

}  // namespace
}  // namespace mirel::account
