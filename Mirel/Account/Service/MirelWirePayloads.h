#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::account {

class MirelServiceConfiguration;

// Raised when an answer does not decode as the record its call expects; the request core turns
// it into the unreadable-answer failure.
class MirelWireDecodingFailure : public std::exception {
public:
    explicit MirelWireDecodingFailure(std::string detail) : detail_(std::move(detail)) {}
    const char* what() const noexcept override { return detail_.c_str(); }

private:
    std::string detail_;
};

// The business code of an envelope: a signed 64-bit integer or a text.
struct MirelServerCode {
    std::variant<std::int64_t, std::string> value;
    // The integer 0 or 200, or exactly the text "0" or "200".
    bool isSuccess() const;
};

// {"code", "data", "msg", "message"}: every JSON answer of the service but the token endpoint's.
struct MirelServerEnvelope {
    // The most user-perceived characters kept of a message or name the service words; longer
    // ones are clipped where they are decoded, ending in an ellipsis.
    static constexpr std::size_t kMaximumTextCharacters = 300;

    MirelServerCode code;
    std::optional<scene::JSONValue> data;  // absent and null both mean no data
    std::optional<std::string> msg;
    std::optional<std::string> message;

    static MirelServerEnvelope decode(std::string_view body);  // throws MirelWireDecodingFailure
    // The first of msg and message that is not blank, trimmed.
    std::optional<std::string> responseMessage() const;
};

// The bare body of a failed request.
struct MirelServerErrorPayload {
    std::optional<std::string> msg;
    std::optional<std::string> message;
    std::optional<std::string> detail;
    std::optional<std::string> errorDescription;
    std::optional<std::string> error;

    // None when the body is not such an object.
    static std::optional<MirelServerErrorPayload> decode(std::string_view body);
    // errorDescription, msg, message, detail, error: the first not blank, trimmed.
    std::optional<std::string> responseMessage() const;
};

// The bare answer of the token endpoint.
struct MirelOAuthTokenPayload {
    std::string accessToken;
    std::optional<std::string> refreshToken;
    std::optional<std::int64_t> expiresIn;

    static MirelOAuthTokenPayload decode(std::string_view body);  // throws MirelWireDecodingFailure
};

struct MirelWechatLoginStartPayload {
    std::string transactionID;
    std::string pollCredential;
    std::string authorizationURL;
    std::int64_t expiresInSeconds = 0;
    std::int64_t pollIntervalSeconds = 0;

    static MirelWechatLoginStartPayload fromJSON(const scene::JSONValue& data);
    // Throws AccountFailure "登录服务返回了无效的微信授权地址。" unless every check passes.
    StartAccountWechatLoginResult result(const std::string& requestID, AccountTime now) const;
};

struct MirelWechatLoginStatusPayload {
    std::string status;
    std::optional<std::string> ticket;

    static MirelWechatLoginStatusPayload fromJSON(const scene::JSONValue& data);
    PollAccountWechatLoginResult result() const;  // throws AccountFailure
};

struct MirelUserPayload {
    std::optional<std::string> id;
    std::optional<std::string> accountNumber;
    std::optional<std::string> email;
    std::optional<std::string> nickname;
    std::optional<std::string> avatar;
    std::optional<bool> wxBound;

    static MirelUserPayload fromJSON(const scene::JSONValue& data);
    AccountUser accountUser(const std::optional<std::string>& fallbackEmail,
                            const MirelServiceConfiguration& configuration) const;
};

struct MirelFileUploadPayload {
    std::string fileKey;
    static MirelFileUploadPayload fromJSON(const scene::JSONValue& data);
    std::string validatedFileKey() const;  // throws AccountFailure
};

// Reads a Boolean `data`.
bool decodeBooleanPayload(const scene::JSONValue& data);

// RFC 3339 with or without fractions, else the zone-less patterns read in Shanghai time.
// Throws AccountFailure "服务时间格式无效。".
AccountTime parseServerDate(std::string_view text);

}  // namespace mirel::account
