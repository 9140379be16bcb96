#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::account {

// The failure of every account and web-service operation: a stable code, the sentence shown to
// the user unchanged, and how the caller may react. Thrown as a value.
class AccountFailure : public std::exception {
public:
    enum class Code {
        invalidArgument,
        invalidEmail,
        invalidVerificationCode,
        loginRequired,
        sessionExpired,
        rateLimited,
        serviceDisabled,
        serverUnavailable,
        invalidResponse,
        keychainUnavailable,
        permissionDenied,
        conflict,
        commitOutcomeUnknown,
        cancelled,
    };

    AccountFailure(Code code, std::string message, bool retryable,
                   bool localProjectsUnchanged = true,
                   std::optional<std::int64_t> retryAfterSeconds = std::nullopt,
                   std::optional<std::string> suggestedAction = std::nullopt);

    Code code;
    std::string message;
    bool retryable;
    bool localProjectsUnchanged;
    std::optional<std::int64_t> retryAfterSeconds;
    std::optional<std::string> suggestedAction;

    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const AccountFailure& lhs, const AccountFailure& rhs);

    // Throws scene::JSONDecodingFailure for a missing key, a wrong type or an unknown code.
    static AccountFailure fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;

    // The shared failures several layers raise.
    static AccountFailure cancelled();        // "操作已取消。"
    static AccountFailure invalidResponse();  // "账户服务返回了无法识别的数据。"
    static AccountFailure invalidResponse(std::string message);
    static AccountFailure loginRequired();  // "此操作需要先登录 Mirel。"
};

std::string_view toString(AccountFailure::Code code);
std::optional<AccountFailure::Code> accountFailureCodeFromString(std::string_view text);

}  // namespace mirel::account
