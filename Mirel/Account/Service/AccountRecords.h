#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::account {

using AccountTime = std::chrono::system_clock::time_point;

// The signed-in user's profile as the service last reported it. `id` is a canonical decimal
// account identifier (every producer checks it).
struct AccountUser {
    std::string id;
    std::optional<std::string> accountNumber;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::optional<std::string> avatarURL;
    std::optional<bool> wechatBound;

    friend bool operator==(const AccountUser&, const AccountUser&) = default;

    // The trimmed e-mail address, or "WeChat account" (in the interface language) for an account
    // without one.
    std::string accountDisplayLabel() const;
    // The trimmed display name, else the trimmed e-mail address, else the WeChat account label.
    std::string resolvedDisplayName() const;

    static AccountUser fromJSON(const scene::JSONValue& value);  // throws JSONDecodingFailure
    scene::JSONValue toJSON() const;
};

// Nobody signed in, or the signed-in user. JSON: {"guest": {}} or {"authenticated": {"_0": user}}.
struct AccountSessionState {
    std::optional<AccountUser> user;  // absent: guest

    static AccountSessionState guest() { return {}; }
    static AccountSessionState authenticated(AccountUser user) { return {std::move(user)}; }
    bool isAuthenticated() const { return user.has_value(); }

    friend bool operator==(const AccountSessionState&, const AccountSessionState&) = default;

    static AccountSessionState fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct AccountAvatarUpload {
    std::string data;
    std::string fileName;
    std::string contentType;
    std::optional<std::int64_t> pixelWidth;
    std::optional<std::int64_t> pixelHeight;
    friend bool operator==(const AccountAvatarUpload&, const AccountAvatarUpload&) = default;
};

// Requests the account model builds, each with a fresh request identifier per user action.
struct SendAccountEmailCodeRequest {
    std::string email;
    std::string requestID;
};
struct LoginAccountWithEmailCodeRequest {
    std::string email;
    std::string code;
    std::string requestID;
};
struct LoginAccountWithWechatTicketRequest {
    std::string ticket;
    std::string requestID;
};
struct SendAccountBindingEmailCodeRequest {
    std::string email;
    std::string requestID;
};
struct BindAccountEmailRequest {
    std::string email;
    std::string code;
    std::string requestID;
};
struct BindAccountWechatTicketRequest {
    std::string ticket;
    std::string requestID;
};
struct UnbindAccountEmailRequest {
    std::string requestID;
};
struct UnbindAccountWechatRequest {
    std::string requestID;
};
struct StartAccountWechatLoginRequest {
    std::string requestID;
};
struct PollAccountWechatLoginRequest {
    std::string transactionID;
    std::string pollCredential;
};
struct UpdateAccountProfileRequest {
    std::string displayName;
    std::optional<AccountAvatarUpload> avatar;
    std::string requestID;
};
struct LogoutAccountRequest {
    std::string requestID;
};
struct DeleteAccountRequest {
    std::string requestID;
};
// Why the model refreshes; the client never reads it.
struct RefreshAccountSessionRequest {
    std::string reason;
};
struct LoadCurrentAccountUserRequest {};
struct LoadAccountAvatarRequest {
    std::string avatarURL;
};

struct SendAccountEmailCodeResult {
    std::string normalizedEmail;
    std::string requestID;
    std::optional<AccountTime> expiresAt;
    std::optional<AccountTime> resendAvailableAt;
    friend bool operator==(const SendAccountEmailCodeResult&,
                           const SendAccountEmailCodeResult&) = default;
};
using SendAccountBindingEmailCodeResult = SendAccountEmailCodeResult;

struct LoginAccountResult {
    AccountUser user;
    std::string requestID;
    AccountTime authenticatedAt;
};

struct StartAccountWechatLoginResult {
    std::string transactionID;
    std::string pollCredential;
    std::string authorizationURL;
    AccountTime expiresAt;
    std::int64_t pollIntervalSeconds = 0;
    std::string requestID;
    friend bool operator==(const StartAccountWechatLoginResult&,
                           const StartAccountWechatLoginResult&) = default;
};

struct PollAccountWechatLoginResult {
    enum class Status { pending, failed, expired, authorized };
    Status status = Status::pending;
    std::string ticket;  // only for `authorized`
    friend bool operator==(const PollAccountWechatLoginResult&,
                           const PollAccountWechatLoginResult&) = default;
};

struct UpdateAccountConnectionsResult {
    AccountUser user;
    std::string requestID;
    bool changed = false;
};

struct UpdateAccountProfileResult {
    AccountUser user;
    std::string requestID;
    bool changed = false;
};

struct RefreshAccountSessionResult {
    AccountSessionState state;
    AccountTime refreshedAt;
    // The service could not be reached (or answered nothing usable), so the state is the stored
    // session as last known, not confirmed by the service.
    bool isOffline = false;
};

struct LoadCurrentAccountUserResult {
    AccountSessionState state;
};

struct LoadAccountAvatarResult {
    std::string avatarURL;
    std::string data;
    std::string contentType;
};

struct LogoutAccountResult {
    std::string requestID;
    bool localSessionCleared = true;
    bool serverSessionRevoked = false;
};

struct DeleteAccountResult {
    std::string requestID;
    bool accountDeleted = true;
    bool localSessionCleared = true;
};

}  // namespace mirel::account
