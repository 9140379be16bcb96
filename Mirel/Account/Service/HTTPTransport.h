#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::account {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    // The largest answer a JSON call accepts.
    static constexpr std::int64_t kDefaultMaximumResponseBytes = 4 * 1024 * 1024;

    std::string method = "GET";
    std::string url;
    HTTPHeaders headers;
    std::optional<std::string> body;  // absent: no body
    // A file sent as the body instead, streamed from disk while the request is sent; a regular
    // file only (no symbolic link).
    std::optional<std::string> bodyFile;
    double timeoutSeconds = 15;         // the whole transfer
    double connectTimeoutSeconds = 15;  // reaching the server; never beyond `timeoutSeconds`
    // A transfer slower than this many bytes a second for `lowSpeedSeconds` fails as stalled;
    // 0 sets no such limit.
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    // The body, counted after any content decoding, may hold at most this many bytes; a longer
    // one ends the transfer with HTTPTransportFailure::Kind::responseTooLarge.
    std::int64_t maximumResponseBytes = kDefaultMaximumResponseBytes;
    // Follows up to five redirects, to https addresses only (a redirect elsewhere fails the
    // transfer); off for every call that carries a credential, which must not travel on.
    bool followsHTTPSRedirects = false;
};

struct HTTPResponse {
    long status = 0;
    HTTPHeaders headers;
    std::string body;

    // The last value of the named header field, looked up case-insensitively.
    std::optional<std::string> header(std::string_view name) const;
};

// A transfer that did not produce an HTTP answer: cancelled by the caller, failed on the way
// (no connection, time-out, stalled, TLS, host not found), or ended because the answer grew past
// the request's limit.
class HTTPTransportFailure : public std::exception {
public:
    enum class Kind { cancelled, transport, responseTooLarge };
    HTTPTransportFailure(Kind kind, std::string detail) : kind(kind), detail(std::move(detail)) {}
    Kind kind;
    std::string detail;
    const char* what() const noexcept override { return detail.c_str(); }
};

// Receives a streamed answer: the status and header fields first, then the body in chunks.
// Either callback may throw to end the transfer; the exception then reaches the caller.
struct HTTPStreamReceiver {
    std::function<void(long status, const HTTPHeaders& headers)> head;
    std::function<void(std::string_view chunk)> body;
    // The address the answer finally came from (after any redirects), once the body has ended.
    std::function<void(const std::string& finalURL)> finished;
};

// The transport under every web call. Implementations keep no cache, cookies or credentials on
// disk. `stop` cancels a transfer in flight (HTTPTransportFailure::Kind::cancelled).
class HTTPTransporting {
public:
    virtual ~HTTPTransporting() = default;
    virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop) = 0;
    virtual void stream(const HTTPRequest& request, HTTPStreamReceiver& receiver,
                        std::stop_token stop) = 0;
};

}  // namespace mirel::account
