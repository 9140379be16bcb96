/*
 * Turns calls to the account service into HTTP requests, and its answers into decoded values or
 * AccountFailure. Both perform and exchangeOAuthToken build a request and pass it to send, which
 * translates a transport failure into one of three failures prepared by the caller. A non-2xx
 * status is no transport failure: it comes back as an ordinary response. decodeEnvelope then
 * judges such a response by status, envelope and business code in turn, while exchangeOAuthToken
 * judges its own answer, whose fields sit at the top level without an envelope. The header list
 * and the prepared failures are built on first use and only read afterwards.
 */
#include "Mirel/Account/Service/MirelServiceTransport.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>

#include "Mirel/Account/Service/AccountServiceText.h"

namespace mirel::account {

using Code = AccountFailure::Code;

namespace {

// Explicit ASCII ranges keep the answer independent of the locale, which isalnum would not.
bool isUnreservedFormByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Works on bytes, not characters: "é" in UTF-8 is C3 A9 and becomes "%C3%A9". A space becomes
// "%20", not "+".
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    // The byte must be unsigned: with a signed char, bytes from 0x80 up would be negative and
    // index outside kHex below.
    for (unsigned char byte : text) {
        if (isUnreservedFormByte(byte)) {
            encoded.push_back(static_cast<char>(byte));
        } else {
            encoded.push_back('%');
            // The high half comes first: "+" is 0x2B, so 2 and 11 pick "2" and "B", giving "%2B".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

// The values stand in the member order of TransferFailures: cancelled, too large, unreachable.
// Only the sentence of the last differs between callers; an oversized answer counts as an invalid
// response.
MirelServiceTransport::TransferFailures transferFailures(const char* unreachableKey) {
    return {AccountFailure::cancelled(), AccountFailure::invalidResponse(),
            AccountFailure(Code::serverUnavailable, accountServiceText(unreachableKey), true, true,
                           std::nullopt, accountServiceText("account.service.checkConnection"))};
}

// The failure of a non-2xx answer of the token endpoint.
AccountFailure tokenEndpointFailure(const HTTPResponse& response) {
    std::optional<std::string> text;
    // A body that is no JSON object, such as a proxy's HTML page, gives no payload, and the
    // default sentence of the matching case is used.
    if (auto payload = MirelServerErrorPayload::decode(response.body)) {
        text = payload->responseMessage();
    }
    const std::optional<std::int64_t> after = MirelServiceTransport::retryAfter(response);
    const std::string retryLater = accountServiceText("account.service.retryLater");
    // Here 400 means that the sign-in no longer holds, since OAuth reports a refused grant with
    // that status; httpFailure reads the same 400 as an invalid argument.
    switch (response.status) {
        case 400:
        case 401:
        case 424:
        case 428:
            return AccountFailure(
                Code::sessionExpired,
                text.value_or(accountServiceText("account.service.sessionExpired")), false, true,
                after, accountServiceText("account.service.signInAgain"));
        case 429:
            return AccountFailure(
                Code::rateLimited,
                text.value_or(accountServiceText("account.service.signInRateLimited")), true, true,
                after, retryLater);
        default:
            return AccountFailure(
                Code::serverUnavailable,
                text.value_or(accountServiceText("account.service.signInUnavailable")),
                response.status >= 500, true, after, retryLater);
    }
}

}  // namespace

// Hands out a reference to one shared list, so callers copy the entries into their own request
// before adding to them.
const HTTPHeaders& mirelProductHeaders() {
    static const HTTPHeaders headers = {
        {"X-VEXA-Product", "mirel"},
        {"X-VEXA-Entry-Source", "mirel_desktop"},
        {"X-VEXA-Channel", "direct"},
    };
    return headers;
}

MirelServiceTransport::MirelServiceTransport(MirelServiceConfiguration configuration,
                                             std::shared_ptr<HTTPTransporting> transport)
    : configuration_(std::move(configuration)), transport_(std::move(transport)) {}

HTTPRequest MirelServiceTransport::request(const std::string& method,
                                           const std::string& url) const {
    HTTPRequest request;
    request.method = method;
    request.url = url;
    request.timeoutSeconds = configuration_.requestTimeout();
    request.headers = mirelProductHeaders();
    return request;
}

HTTPResponse MirelServiceTransport::send(const HTTPRequest& request, std::stop_token stop,
                                         const TransferFailures& failures) const {
    // Checked before the transport is touched, so a call stopped early sends nothing. It fails
    // with the general cancelled failure, not with the one in `failures`.
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    try {
        return transport_->send(request, stop);
    } catch (const HTTPTransportFailure& failure) {
        // Only HTTPTransportFailure is translated; other exceptions pass through unchanged. The
        // transport kind leaves the switch and ends at the unreachable failure below.
        switch (failure.kind) {
            case HTTPTransportFailure::Kind::cancelled:
                throw failures.cancelled;
            case HTTPTransportFailure::Kind::responseTooLarge:
                throw failures.tooLarge;
            case HTTPTransportFailure::Kind::transport:
                break;
        }
        throw failures.unreachable;
    }
}

HTTPResponse MirelServiceTransport::perform(const std::string& method, const std::string& path,
                                            const QueryItems& queryItems,
                                            const std::optional<std::string>& body,
                                            const std::optional<std::string>& bearerToken,
                                            const std::optional<std::string>& idempotencyKey,
                                            std::stop_token stop,
                                            std::int64_t maximumResponseBytes) const {
    // Comes before the address is built, because url() can throw: a stopped call then reports its
    // cancellation and not an address failure.
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    HTTPRequest call = request(method, configuration_.url(path, queryItems));
    call.maximumResponseBytes = maximumResponseBytes;
    call.body = body;
    call.headers.emplace_back("Accept", "application/json");
    if (body) {
        call.headers.emplace_back("Content-Type", "application/json");
    }
    if (bearerToken) {
        call.headers.emplace_back("Authorization", "Bearer " + *bearerToken);
    }
    // One key serves both fields, so a repeat with the same key also carries the same request ID.
    if (idempotencyKey) {
        call.headers.emplace_back("Idempotency-Key", *idempotencyKey);
        call.headers.emplace_back("X-Request-ID", *idempotencyKey);
    }
    // Initialised once, even when several threads arrive together. Its sentences are therefore
    // looked up at the first call and kept.
    static const TransferFailures failures = transferFailures("account.service.unreachable");
    return send(call, stop, failures);
}

// Builds its request by hand rather than through request() and sets no size limit, so
// maximumResponseBytes keeps the value HTTPRequest starts with. The stop token is first looked at
// in send.
MirelOAuthTokenPayload MirelServiceTransport::exchangeOAuthToken(
    const std::map<std::string, std::string>& fields, const std::optional<std::string>& requestID,
    std::stop_token stop) const {
    HTTPRequest call;
    call.method = "POST";
    call.url = configuration_.url(configuration_.endpoints().oauthToken);
    call.timeoutSeconds = configuration_.requestTimeout();
    call.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                    {"Accept", "application/json"}};
    for (const auto& header : mirelProductHeaders()) {
        call.headers.push_back(header);
    }
    // Basic authentication joins ID and credential with a colon and encodes the result: "a:b"
    // becomes "YTpi". The receiver splits at the first colon, so the client ID must not contain
    // one.
    const std::string credentials =
        configuration_.oauthClientID() + ":" + configuration_.oauthClientCredential();
    call.headers.emplace_back(
        "Authorization",
        "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString());
    if (requestID) {
        call.headers.emplace_back("X-Request-ID", *requestID);
    }
    call.body = formBody(fields);

    static const TransferFailures failures = transferFailures("account.service.signInUnreachable");
    const HTTPResponse response = send(call, stop, failures);
    if (response.status < 200 || response.status > 299) {
        throw tokenEndpointFailure(response);
    }
    try {
        MirelOAuthTokenPayload payload = MirelOAuthTokenPayload::decode(response.body);
        // Decoding only demands that the field is a string, so an empty token gets this far and
        // has to be refused here.
        if (payload.accessToken.empty()) {
            throw AccountFailure::invalidResponse();
        }
        return payload;
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
}

// The status is judged first, because an error answer need not be an envelope at all; httpFailure
// reads it more leniently.
scene::JSONValue MirelServiceTransport::decodeEnvelope(const HTTPResponse& response) {
    if (response.status < 200 || response.status > 299) {
        throw httpFailure(response);
    }
    MirelServerEnvelope envelope;
    try {
        envelope = MirelServerEnvelope::decode(response.body);
    } catch (const MirelWireDecodingFailure&) {
        throw AccountFailure::invalidResponse();
    }
    if (!envelope.code.isSuccess()) {
        throw businessFailure(envelope.responseMessage());
    }
    // The envelope treats a null `data` like a missing one, so a success with "data": null also
    // ends here. Calls that expect no data cannot be read through this method.
    if (!envelope.data) {
        throw AccountFailure::invalidResponse();
    }
    return *envelope.data;
}

AccountFailure MirelServiceTransport::businessFailure(const std::optional<std::string>& message) {
    // The service words its refusals itself; these fragments of its sentences tell the kind.
    std::string text = message.value_or(accountServiceText("account.service.rejected"));
    // The rate limit is tested before the conflict, so a sentence with fragments of both counts as
    // rate limited. For example, "操作过于频繁" contains "频繁" and gives a retryable failure.
    if (text.find("频繁") != std::string::npos || text.find("上限") != std::string::npos) {
        return AccountFailure(Code::rateLimited, std::move(text), true, true, std::nullopt,
                              accountServiceText("account.service.waitAndRetry"));
    }
    if (text.find("已被其他账号绑定") != std::string::npos) {
        return AccountFailure(Code::conflict, std::move(text), false);
    }
    return AccountFailure(Code::invalidArgument, std::move(text), false);
}

// Starts from serverUnavailable, not retryable, and lets the status refine that. The service's own
// sentence wins over the default one.
AccountFailure MirelServiceTransport::httpFailure(const HTTPResponse& response) {
    std::optional<std::string> text;
    if (std::optional<MirelServerErrorPayload> payload =
            MirelServerErrorPayload::decode(response.body)) {
        text = payload->responseMessage();
    }
    Code code = Code::serverUnavailable;
    bool retryable = false;
    switch (response.status) {
        case 400:
            code = Code::invalidArgument;
            break;
        case 401:
        case 424:
            code = Code::sessionExpired;
            break;
        case 403:
            code = Code::permissionDenied;
            break;
        case 404:
            code = Code::serviceDisabled;
            break;
        case 409:
            code = Code::conflict;
            break;
        case 429:
            code = Code::rateLimited;
            retryable = true;
            break;
        default:
            // The code stays serverUnavailable, but only server errors invite a retry: 503 is
            // retryable, 302 or 418 is not.
            retryable = response.status >= 500;
            break;
    }
    std::optional<std::string> action;
    if (retryable) {
        action = accountServiceText("account.service.retryLater");
    }
    return AccountFailure(code, text.value_or(accountServiceText("account.service.requestFailed")),
                          retryable, true, retryAfter(response), action);
}

// Reads only the form in seconds; an HTTP date gives nothing. "30" gives 30, "-5" gives 0 and
// "7200" gives 3600, while a number too large for 64 bits gives nothing rather than the upper
// limit.
std::optional<std::int64_t> MirelServiceTransport::retryAfter(const HTTPResponse& response) {
    std::optional<std::string> value = response.header("Retry-After");
    if (!value || value->empty()) {
        return std::nullopt;
    }
    std::string_view text = *value;
    // from_chars accepts no leading plus, so it is removed by hand. Without the second test, "+-5"
    // would then be read as -5.
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // The whole text must be the number, so "30s" is refused instead of being read as 30.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return std::clamp<std::int64_t>(seconds, 0, 3600);
}

// The map's order makes the body the same for the same fields: b = "x y" and a = "1" give
// "a=1&b=x%20y".
std::string MirelServiceTransport::formBody(const std::map<std::string, std::string>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) {
            body.push_back('&');
        }
        body += percentEncode(name) + "=" + percentEncode(value);
    }
    return body;
}

}  // namespace mirel::account
