/*
 * Reads the service's JSON into payload structs and turns these into the account types. This takes
 * two steps: decode and fromJSON check presence and JSON type and throw MirelWireDecodingFailure,
 * then result, accountUser and validatedFileKey check what the values mean and throw
 * AccountFailure. Identifiers are the exception, as their form is already checked in the first
 * step. Error bodies never throw a decoding failure but decode to nothing, since the status
 * already tells that the call failed. For optional fields a null counts as missing, while a wrong
 * type fails the payload. Server dates are read separately, against a fixed list of patterns.
 */
#include "Mirel/Account/Service/MirelWirePayloads.h"

#include <QUrl>
#include <QUrlQuery>

#include <charconv>
#include <ctime>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountTextRules.h"
#include "Mirel/Account/Service/MirelServiceConfiguration.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account {

namespace {

// Being noreturn lets callers use it as the end of a branch: the code after a check, such as the
// dereference in objectOf, is reached only when the check passed.
[[noreturn]] void undecodable(std::string detail) {
    throw MirelWireDecodingFailure(std::move(detail));
}

// Narrows whatever standard exception the codec throws to the one type that the callers of the
// decoders catch.
scene::JSONValue parse(std::string_view body) {
    try {
        return scene::LosslessJSONValueCodec::decode(body);
    } catch (const std::exception& failure) {
        undecodable(failure.what());
    }
}

// The reference points into `value`, which must outlive it. That is why the decoders below keep
// the parsed root in a local variable instead of passing a temporary.
const scene::JSONObject& objectOf(const scene::JSONValue& value) {
    const scene::JSONObject* object = value.object();
    if (object == nullptr) {
        undecodable("not an object");
    }
    return *object;
}

// Tells three cases apart: missing or null gives nothing, a string is returned as it stands, even
// when empty, and any other type fails the whole payload.
std::optional<std::string> optionalWireString(const scene::JSONObject& object,
                                              std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    if (value->string() == nullptr) {
        undecodable(std::string(key) + " is not a string");
    }
    return *value->string();
}

// A sentence or name the service words for people, clipped to what a view shows (with an
// ellipsis), so that no answer can make a label lay out megabytes of text.
std::optional<std::string> optionalServiceText(const scene::JSONObject& object,
                                               std::string_view key) {
    std::optional<std::string> text = optionalWireString(object, key);
    if (text) {
        text =
            support::clippedToGraphemeClusters(*text, MirelServerEnvelope::kMaximumTextCharacters);
    }
    return text;
}

// Demands presence, not content: an empty string passes, so a caller that needs text has to test
// for it.
std::string requiredString(const scene::JSONObject& object, std::string_view key) {
    std::optional<std::string> text = optionalWireString(object, key);
    if (!text) {
        undecodable(std::string(key) + " is missing");
    }
    return *text;
}

// A quoted number such as "3600" is refused, as is a number that int64Value cannot give as an
// integer. The range is left to the caller.
std::optional<std::int64_t> optionalInteger(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> integer = value->isNumeric() ? value->int64Value() : std::nullopt;
    if (!integer) {
        undecodable(std::string(key) + " is not an integer");
    }
    return integer;
}

std::int64_t requiredInteger(const scene::JSONObject& object, std::string_view key) {
    std::optional<std::int64_t> integer = optionalInteger(object, key);
    if (!integer) {
        undecodable(std::string(key) + " is missing");
    }
    return *integer;
}

// The order of the candidates is their priority, and blank ones are skipped: with msg "  " and
// message " Busy " the result is "Busy". The pointers spare copies and need to last only for the
// call.
std::optional<std::string> firstNonBlank(
    std::initializer_list<const std::optional<std::string>*> candidates) {
    for (const std::optional<std::string>* candidate : candidates) {
        if (*candidate) {
            std::string trimmed = support::trimmingWhitespaceAndNewlines(**candidate);
            if (!trimmed.empty()) {
                return trimmed;
            }
        }
    }
    return std::nullopt;
}

// Accepts an identifier as a string or as a number and returns text for both, so 42 and "42" give
// the same result. A blank string does not count as missing; it has to pass the identifier check
// like any other.
std::optional<std::string> wireIdentifier(const scene::JSONObject& object, std::string_view key) {
    const scene::JSONValue* value = object.find(key);
    if (value == nullptr || value->isNull()) {
        return std::nullopt;
    }
    if (const std::string* text = value->string()) {
        std::string trimmed = support::trimmingWhitespaceAndNewlines(*text);
        if (!AccountTextRules::isCanonicalSnowflake(trimmed)) {
            undecodable("The account identifier is invalid.");
        }
        return trimmed;
    }
    std::optional<std::int64_t> integer = value->isNumeric() ? value->int64Value() : std::nullopt;
    // Zero and negative numbers are refused, as is a number without a 64-bit integer value.
    if (!integer || *integer <= 0) {
        undecodable("The account identifier is not a string or integer.");
    }
    return std::to_string(*integer);
}

// Shared by every check of the login start answer, so a bad token, a bad interval and a bad
// address all show the same sentence.
AccountFailure wechatAddressFailure() {
    return AccountFailure::invalidResponse("登录服务返回了无效的微信授权地址。");
}

}  // namespace

// The service may send the code as a number or as text, and both 0 and 200 mean success. Text is
// compared exactly, so "00" or " 200" is a refusal.
bool MirelServerCode::isSuccess() const {
    if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
        return *integer == 0 || *integer == 200;
    }
    const std::string& text = std::get<std::string>(value);
    return text == "0" || text == "200";
}

// Only `code` is mandatory. Whether it means success is not decided here, so a refusal decodes
// normally and keeps its message.
MirelServerEnvelope MirelServerEnvelope::decode(std::string_view body) {
    const scene::JSONValue root = parse(body);
    const scene::JSONObject& object = objectOf(root);
    const scene::JSONValue* code = object.find("code");
    if (code == nullptr || code->isNull()) {
        undecodable("code is missing");
    }
    MirelServerEnvelope envelope;
    if (code->isNumeric()) {
        std::optional<std::int64_t> integer = code->int64Value();
        if (!integer) {
            undecodable("code is not an integer");
        }
        envelope.code.value = *integer;
    } else if (const std::string* text = code->string()) {
        envelope.code.value = *text;
    } else {
        undecodable("code is neither an integer nor a string");
    }
    // Copied out, because the parsed root ends with this function. A null stays unset, which lets
    // decodeEnvelope treat it as missing.
    if (const scene::JSONValue* data = object.find("data"); data != nullptr && !data->isNull()) {
        envelope.data = *data;
    }
    envelope.msg = optionalServiceText(object, "msg");
    envelope.message = optionalServiceText(object, "message");
    return envelope;
}

std::optional<std::string> MirelServerEnvelope::responseMessage() const {
    return firstNonBlank({&msg, &message});
}

// All fields are read in one try block, so a single field of the wrong type, such as a numeric
// "error", discards the others too. An empty object still gives a payload, only without a message;
// in both cases the caller falls back to its own sentence.
std::optional<MirelServerErrorPayload> MirelServerErrorPayload::decode(std::string_view body) {
    try {
        const scene::JSONValue root = parse(body);
        const scene::JSONObject& object = objectOf(root);
        MirelServerErrorPayload payload;
        payload.msg = optionalServiceText(object, "msg");
        payload.message = optionalServiceText(object, "message");
        payload.detail = optionalServiceText(object, "detail");
        payload.errorDescription = optionalServiceText(object, "error_description");
        payload.error = optionalServiceText(object, "error");
        return payload;
    } catch (const MirelWireDecodingFailure&) {
        return std::nullopt;
    }
}

// The OAuth description is meant for people and comes first; "error" comes last because in OAuth
// it holds a bare code such as "invalid_grant".
std::optional<std::string> MirelServerErrorPayload::responseMessage() const {
    return firstNonBlank({&errorDescription, &msg, &message, &detail, &error});
}

// Reads the top level directly, as this answer has no envelope. An empty access token passes here
// and is refused by exchangeOAuthToken.
MirelOAuthTokenPayload MirelOAuthTokenPayload::decode(std::string_view body) {
    const scene::JSONValue root = parse(body);
    const scene::JSONObject& object = objectOf(root);
    MirelOAuthTokenPayload payload;
    payload.accessToken = requiredString(object, "access_token");
    payload.refreshToken = optionalWireString(object, "refresh_token");
    payload.expiresIn = optionalInteger(object, "expires_in");
    return payload;
}

// Checks presence and type only. The values must go through result() before use, which tests the
// tokens, the times and the address.
MirelWechatLoginStartPayload MirelWechatLoginStartPayload::fromJSON(const scene::JSONValue& data) {
    const scene::JSONObject& object = objectOf(data);
    MirelWechatLoginStartPayload payload;
    payload.transactionID = requiredString(object, "transactionId");
    payload.pollCredential = requiredString(object, "pollCredential");
    payload.authorizationURL = requiredString(object, "authorizationUrl");
    payload.expiresInSeconds = requiredInteger(object, "expiresInSeconds");
    payload.pollIntervalSeconds = requiredInteger(object, "pollIntervalSeconds");
    return payload;
}

StartAccountWechatLoginResult MirelWechatLoginStartPayload::result(const std::string& requestID,
                                                                   AccountTime now) const {
    if (!AccountTextRules::isOpaqueToken(transactionID) ||
        !AccountTextRules::isOpaqueToken(pollCredential)) {
        throw wechatAddressFailure();
    }
    // Both ranges include their ends: 600 seconds is accepted and 601 is not. The limits also keep
    // the expiry computed below close to `now` and the polling neither too fast nor too slow.
    if (expiresInSeconds < 60 || expiresInSeconds > 600 || pollIntervalSeconds < 2 ||
        pollIntervalSeconds > 5) {
        throw wechatAddressFailure();
    }
    const QString text = QString::fromStdString(authorizationURL);
    // Strict mode rejects a malformed address; the tolerant default would repair it, and the text
    // returned later would differ from the address checked here.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != "https" ||
        url.host().toLower() !=
            QString::fromUtf8(MirelServiceConfiguration::kWechatOpenPlatformHost.data(),
                              static_cast<qsizetype>(
                                  MirelServiceConfiguration::kWechatOpenPlatformHost.size())) ||
        url.port() != -1 || !url.userInfo().isEmpty() ||
        text.section("//", 1).section('/', 0, 0).contains('@') ||
        url.path(QUrl::FullyDecoded) != "/connect/qrconnect") {
        throw wechatAddressFailure();
    }
    const QUrlQuery query(url);
    bool scopeFound = false;
    std::optional<bool> stateValid;
    // One matching scope anywhere is enough, but only the first state counts: `!stateValid` asks
    // whether a state was seen, not whether it was good. A bad state followed by a good one
    // therefore fails.
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == "scope" && value == "snsapi_login") {
            scopeFound = true;
        }
        if (name == "state" && !stateValid) {
            stateValid = AccountTextRules::isOpaqueToken(value.toStdString());
        }
    }
    // A state that never appeared counts as invalid.
    if (!scopeFound || !stateValid.value_or(false)) {
        throw wechatAddressFailure();
    }
    // The values are passed by position. The lifetime becomes a point in time here: 300 seconds
    // from 12:00:00 expire at 12:05:00, so `now` should be taken when the answer arrives.
    return {transactionID,       pollCredential,
            authorizationURL,    now + std::chrono::seconds(expiresInSeconds),
            pollIntervalSeconds, requestID};
}

// The ticket stays optional at this point, since only the authorized status needs one.
MirelWechatLoginStatusPayload MirelWechatLoginStatusPayload::fromJSON(
    const scene::JSONValue& data) {
    const scene::JSONObject& object = objectOf(data);
    return {requiredString(object, "status"), optionalWireString(object, "ticket")};
}

// The status is compared without regard to case. A ticket sent along with any other status is
// dropped.
PollAccountWechatLoginResult MirelWechatLoginStatusPayload::result() const {
    const std::string word = AccountTextRules::uppercased(status);
    using Status = PollAccountWechatLoginResult::Status;
    if (word == "PENDING") {
        return {Status::pending, {}};
    }
    if (word == "FAILED") {
        return {Status::failed, {}};
    }
    if (word == "EXPIRED") {
        return {Status::expired, {}};
    }
    if (word == "AUTHORIZED") {
        if (!ticket || !AccountTextRules::isOpaqueToken(*ticket)) {
            throw AccountFailure::invalidResponse("登录服务返回了无效的微信登录票据。");
        }
        return {Status::authorized, *ticket};
    }
    // An unknown word is a failure rather than pending, so that a caller does not keep polling on
    // a status it cannot understand.
    throw AccountFailure::invalidResponse();
}

// Only the nickname is clipped, because it is text to display. The email and avatar addresses are
// kept whole: a shortened address would be a different one.
MirelUserPayload MirelUserPayload::fromJSON(const scene::JSONValue& data) {
    const scene::JSONObject& object = objectOf(data);
    MirelUserPayload payload;
    payload.id = wireIdentifier(object, "id");
    payload.accountNumber = wireIdentifier(object, "accountNo");
    payload.email = optionalWireString(object, "email");
    payload.nickname = optionalServiceText(object, "nickname");
    payload.avatar = optionalWireString(object, "avatar");
    if (const scene::JSONValue* bound = object.find("wxBound");
        bound != nullptr && !bound->isNull()) {
        // Numbers and strings are refused here, while a missing or null value stays unset until
        // accountUser settles it.
        if (!bound->isBool()) {
            undecodable("wxBound is not a Boolean");
        }
        payload.wxBound = bound->boolean();
    }
    return payload;
}

AccountUser MirelUserPayload::accountUser(const std::optional<std::string>& fallbackEmail,
                                          const MirelServiceConfiguration& configuration) const {
    // The payload may lack an ID, but a user may not, so this is where it becomes mandatory.
    if (!id) {
        throw AccountFailure::invalidResponse();
    }
    AccountUser user;
    user.id = *id;
    user.accountNumber = accountNumber;
    // The fallback replaces only a missing email. One that is present but empty after normalising
    // leaves the user without an email, even when a fallback was given.
    const std::optional<std::string>& address = email ? email : fallbackEmail;
    if (address) {
        std::string normalized = AccountTextRules::normalizedEmailText(*address);
        if (!normalized.empty()) {
            user.email = normalized;
        }
    }
    if (nickname) {
        user.displayName = support::trimmingWhitespaceAndNewlines(*nickname);
    }
    user.avatarURL = configuration.avatarURL(avatar);
    // When the service does not say whether WeChat is bound, the user counts as not bound.
    user.wechatBound = wxBound.value_or(false);
    return user;
}

MirelFileUploadPayload MirelFileUploadPayload::fromJSON(const scene::JSONValue& data) {
    const scene::JSONObject& object = objectOf(data);
    MirelFileUploadPayload payload;
    payload.fileKey = requiredString(object, "fileKey");
    // The results of these three calls are dropped on purpose of their type check: a field may be
    // missing or null, but a value that is not a string fails the payload.
    optionalWireString(object, "fileName");
    optionalWireString(object, "url");
    optionalWireString(object, "fileId");
    return payload;
}

// The trimmed key is the one tested and returned, so callers should use this result and not the
// fileKey member, which may still carry blanks.
std::string MirelFileUploadPayload::validatedFileKey() const {
    std::string key = support::trimmingWhitespaceAndNewlines(fileKey);
    if (!MirelServiceConfiguration::isValidFileKey(key)) {
        throw AccountFailure::invalidResponse("文件服务返回了无效的头像标识。");
    }
    return key;
}

// Unlike an optional field, a null is not tolerated here. When run through decodeData, the failure
// reaches the caller as an invalid response.
bool decodeBooleanPayload(const scene::JSONValue& data) {
    std::optional<bool> value = data.boolean();
    if (!value) {
        undecodable("data is not a Boolean");
    }
    return *value;
}

namespace {

// Reads exactly `count` digits at `position`.
bool readDigits(std::string_view text, std::size_t& position, std::size_t count, int& value) {
    // `position` moves only on success, while `value` may be left half read after a bad digit.
    // Signs and blanks are not digits, so the result is never negative.
    if (position + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const char character = text[position + index];
        if (character < '0' || character > '9') {
            return false;
        }
        value = value * 10 + (character - '0');
    }
    position += count;
    return true;
}

// Consumes the character only when it matches, so alternatives can be tried in turn at the same
// position. At the end of the text it gives false.
bool expect(std::string_view text, std::size_t& position, char character) {
    if (position < text.size() && text[position] == character) {
        ++position;
        return true;
    }
    return false;
}

// Needs no lower bounds for the time, since readDigits yields no negative numbers. A leap second,
// written as 60, is refused.
bool validCalendar(int year, int month, int day, int hour, int minute, int second) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The table holds 29 for February and is corrected in other years: 2024 and 2000 have 29 days,
    // 2023 and 2100 have 28. The month was checked above, so the index stays within the table.
    const int days = month == 2 && !leap ? 28 : kDays[month - 1];
    return day <= days;
}

// One pattern: "yyyy-MM-dd" separator "HH:mm:ss", optional fraction of `fraction` digits
// (0: none; -1: any, RFC 3339), zone required (RFC 3339) or absent (Shanghai time).
std::optional<AccountTime> readDateInPattern(std::string_view text, char separator, int fraction,
                                             bool zoneRequired) {
    std::size_t position = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, position, 4, year) || !expect(text, position, '-') ||
        !readDigits(text, position, 2, month) || !expect(text, position, '-') ||
        !readDigits(text, position, 2, day)) {
        return std::nullopt;
    }
    // With a zone required, `separator` is ignored and both cases of "T" are accepted.
    if (!(zoneRequired ? (expect(text, position, 'T') || expect(text, position, 't'))
                       : expect(text, position, separator))) {
        return std::nullopt;
    }
    if (!readDigits(text, position, 2, hour) || !expect(text, position, ':') ||
        !readDigits(text, position, 2, minute) || !expect(text, position, ':') ||
        !readDigits(text, position, 2, second)) {
        return std::nullopt;
    }
    std::chrono::nanoseconds fractionValue{0};
    if (fraction != 0) {
        if (!expect(text, position, '.')) {
            return std::nullopt;
        }
        std::size_t start = position;
        std::int64_t nanos = 0;
        int digits = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Digits after the ninth are counted but not added, which cuts the fraction to
            // nanoseconds without rounding and keeps the number from overflowing.
            if (digits < 9) {
                nanos = nanos * 10 + (text[position] - '0');
            }
            ++digits;
            ++position;
        }
        // A point without digits is refused, and a fixed length must match exactly: where 3 is
        // asked for, ".25" fails.
        if (position == start || (fraction > 0 && digits != fraction)) {
            return std::nullopt;
        }
        // Scales the digits to nanoseconds: ".25" gives 25 with two digits, and seven
        // multiplications by ten make it 250000000.
        for (int pad = std::min(digits, 9); pad < 9; ++pad) {
            nanos *= 10;
        }
        fractionValue = std::chrono::nanoseconds(nanos);
    }
    int offsetSeconds = 8 * 3600;  // Asia/Shanghai has kept UTC+8 since 1991
    if (zoneRequired) {
        if (expect(text, position, 'Z') || expect(text, position, 'z')) {
            offsetSeconds = 0;
        } else if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
            const int sign = text[position] == '-' ? -1 : 1;
            ++position;
            int hours = 0, minutes = 0;
            if (!readDigits(text, position, 2, hours) || !expect(text, position, ':') ||
                !readDigits(text, position, 2, minutes) || hours > 23 || minutes > 59) {
                return std::nullopt;
            }
            // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-05:30" gives the same
            // amount below zero.
            offsetSeconds = sign * (hours * 3600 + minutes * 60);
        } else {
            return std::nullopt;
        }
    }
    // Text left over means that the pattern does not fit. The calendar check has to come before
    // the conversion below, which would turn 30 February into a day in March without complaint.
    if (position != text.size() || !validCalendar(year, month, day, hour, minute, second)) {
        return std::nullopt;
    }
    const std::chrono::sys_days days = std::chrono::year_month_day(
        std::chrono::year(year), std::chrono::month(month), std::chrono::day(day));
    // The offset is subtracted to reach UTC: 10:00:00 with "+05:30" becomes 04:30:00, and 08:00:00
    // without a zone becomes 00:00:00.
    const auto time = days + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                      std::chrono::seconds(second) - std::chrono::seconds(offsetSeconds);
    // The cast drops whatever part of the fraction is finer than AccountTime can hold.
    return std::chrono::time_point_cast<AccountTime::duration>(
        std::chrono::sys_time<std::chrono::nanoseconds>(time) + fractionValue);
}

}  // namespace

// Blanks around the text are not trimmed and make it invalid. Without a zone, only fractions of
// three or nine digits are accepted; with one, any length is.
AccountTime parseServerDate(std::string_view text) {
    struct Pattern {
        char separator;
        int fraction;
        bool zoneRequired;
    };
    static constexpr Pattern kPatterns[] = {
        {'T', -1, true}, {'T', 0, true},  {'T', 9, false},
        {'T', 3, false}, {'T', 0, false}, {' ', 0, false},
    };
    // Each pattern must match the whole text and no text fits two of them, so their order does not
    // change the result. "2024-05-01 08:00:00" fails the first five at the separator; the last one
    // reads it as midnight UTC.
    for (const Pattern& pattern : kPatterns) {
        if (std::optional<AccountTime> time = readDateInPattern(
                text, pattern.separator, pattern.fraction, pattern.zoneRequired)) {
            return *time;
        }
    }
    throw AccountFailure::invalidResponse("服务时间格式无效。");
}

}  // namespace mirel::account
