/*
 * Runs an HTTPS server on a loopback port and plays the account backend behind it. Each routed
 * request passes through `handle`, which records it and then calls the test's handler for that
 * method and path, or `defaultRoute` if there is none. Requests run on the server's threads while
 * the test reads from its own, so the mutex guards the records, handlers and token sets. It isn't
 * recursive: code holding it must not call a method that locks it.
 */
#include "Account/LocalAccountService.h"

#include <httplib.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "TestSupport/TestSupport.h"

namespace mirel::account::testing {

namespace {

// The static is filled once per process, so all services share one CA and folder. If making it
// throws, the static stays unset and the next call tries again.
std::filesystem::path makeCertificates() {
    static std::filesystem::path folder = [] {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/mirel-account-ca-XXXXXX";
        std::filesystem::path made = ::mkdtemp(pattern);
        const std::string f = made.string();
        const std::string commands =
            "cd '" + f +
            "' && "
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout ca.key -out ca.pem -days 2 -subj '/CN=Mirel Test CA' >/dev/null 2>&1 && "
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
            "-keyout server.key -out server.csr -subj '/CN=localhost' >/dev/null 2>&1 && "
            "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > san.ext && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
            "-out server.pem -days 2 -extfile san.ext >/dev/null 2>&1";
        if (std::system(commands.c_str()) != 0) {
            throw std::runtime_error("could not make the test certificates");
        }
        return made;
    }();
    return folder;
}

std::string lower(std::string text) {
    for (char& character : text) {
        // The cast matters: tolower is undefined for negative char values other than EOF.
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

}  // namespace

// Both arguments are pasted in as raw JSON, without quoting or escaping. With the default code,
// `envelope("true")` gives {"code":0,"data":true,"msg":"ok"}.
std::string envelope(const std::string& dataJSON, const std::string& code) {
    return R"({"code":)" + code + R"(,"data":)" + dataJSON + R"(,"msg":"ok"})";
}

// Names were lower-cased when recorded, so the lookup ignores case. A missing header and an empty
// one both give an empty string.
std::string LocalAccountService::Recorded::header(const std::string& name) const {
    auto found = headers.find(lower(name));
    return found == headers.end() ? std::string() : found->second;
}

LocalAccountService::LocalAccountService() : folder_(makeCertificates()) {
    server_ = std::make_unique<httplib::SSLServer>((folder_ / "server.pem").c_str(),
                                                   (folder_ / "server.key").c_str());
    auto route = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    // The pattern guarantees the "/api" prefix that `substr(4)` later removes.
    const std::string pattern = "/api/.*";
    server_->Get(pattern, route);
    server_->Post(pattern, route);
    server_->Put(pattern, route);
    server_->Delete(pattern, route);
    // Binding happens before the thread starts, so the port is known by the time `baseURL` can be
    // called.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits for the listening loop, so tests can connect at once and the destructor's stop() meets
    // a running server.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

LocalAccountService::~LocalAccountService() {
    // Stopping must come first: the thread ends when listening ends, and join would otherwise wait
    // forever.
    server_->stop();
    thread_.join();
}

std::string LocalAccountService::baseURL() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/api";
}

std::filesystem::path LocalAccountService::certificateAuthorityFile() const {
    return folder_ / "ca.pem";
}

// The path is given without "/api" and must match exactly, as in the key "GET /app/huge". A second
// call for the same pair replaces the first handler.
void LocalAccountService::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_[method + " " + path] = std::move(handler);
}

std::vector<LocalAccountService::Recorded> LocalAccountService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<LocalAccountService::Recorded> LocalAccountService::requestsTo(
    const std::string& path) const {
    std::vector<Recorded> matching;
    // Works on the copy from `requests()`, which takes the lock itself, so this method must not
    // hold it.
    for (const Recorded& recorded : requests()) {
        if (recorded.path == path) {
            matching.push_back(recorded);
        }
    }
    return matching;
}

void LocalAccountService::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

std::string LocalAccountService::issueRefreshToken() {
    std::lock_guard lock(mutex_);
    // Access and refresh tokens share this counter. On a new service the first token is
    // "refresh-1", and exchanging it gives "access-2" and "refresh-3".
    std::string token = "refresh-" + std::to_string(++counter_);
    refreshTokens_.insert(token);
    return token;
}

bool LocalAccountService::isValidAccessToken(const std::string& token) const {
    std::lock_guard lock(mutex_);
    return accessTokens_.count(token) > 0;
}

void LocalAccountService::revokeAllAccessTokens() {
    std::lock_guard lock(mutex_);
    // Refresh tokens stay valid, so a client can meet a 401 and then recover through an exchange.
    accessTokens_.clear();
}

void LocalAccountService::handle(const httplib::Request& request, httplib::Response& response) {
    Recorded recorded;
    recorded.method = request.method;
    recorded.path = request.path.substr(4);  // without "/api"
    std::string query;
    for (const auto& [name, value] : request.params) {
        // Rebuilt from the parsed parameters, so values appear decoded rather than as sent.
        query += (query.empty() ? "" : "&") + name + "=" + value;
    }
    recorded.query = query;
    for (const auto& [name, value] : request.headers) {
        recorded.headers.emplace(lower(name), value);
    }
    recorded.body = request.body;
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(recorded);
        auto found = handlers_.find(request.method + " " + recorded.path);
        if (found != handlers_.end()) {
            // The handler is copied under the lock but called after it is released. A slow handler
            // then doesn't block other requests, and it may call locking methods of this service.
            handler = found->second;
        }
    }
    if (handler) {
        handler(request, response);
    } else {
        defaultRoute(request, response);
    }
}

void LocalAccountService::defaultRoute(const httplib::Request& request,
                                       httplib::Response& response) {
    const std::string path = request.path.substr(4);
    auto bearer = [&]() -> std::string {
        const std::string value = request.get_header_value("Authorization");
        return value.rfind("Bearer ", 0) == 0 ? value.substr(7) : std::string();
    };
    if (path == "/oauth2/token") {
        // Counted before the delay and the checks, so refused exchanges count too.
        ++tokenExchanges_;
        if (int delay = exchangeDelayMilliseconds.load(); delay > 0) {
            // Sleeps before taking the lock, so exchanges can overlap during the delay.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        httplib::Params form;
        httplib::detail::parse_query_text(request.body, form);
        auto field = [&form](const char* name) {
            auto found = form.find(name);
            return found == form.end() ? std::string() : found->second;
        };
        std::lock_guard lock(mutex_);
        if (field("grant_type") == "refresh_token") {
            // Erasing is both the check and the use: a refresh token works once, and of two
            // requests carrying the same one, the second gets invalid_grant.
            if (refreshTokens_.erase(field("refresh_token")) == 0) {
                response.status = 400;
                response.set_content(
                    R"({"error":"invalid_grant","error_description":"refresh token revoked"})",
                    "application/json");
                return;
            }
        } else if (field("grant_type") == "mobile") {
            const std::string code = field("code");
            // The code is checked just for names starting with "APP-EMAIL@": 123456 passes, 000000
            // is reported as expired and others as bad. Without that prefix any code is accepted.
            if (field("mobile").rfind("APP-EMAIL@", 0) == 0 && code != "123456") {
                response.status = 400;
                response.set_content(
                    code == "000000" ? R"({"msg":"Code EXPIRED"})" : R"({"msg":"bad code"})",
                    "application/json");
                return;
            }
        } else {
            response.status = 400;
            return;
        }
        const std::string access = "access-" + std::to_string(++counter_);
        const std::string refresh = "refresh-" + std::to_string(++counter_);
        accessTokens_.insert(access);
        refreshTokens_.insert(refresh);
        response.set_content(R"({"access_token":")" + access + R"(","refresh_token":")" + refresh +
                                 R"(","expires_in":)" + std::to_string(accessTokenLifetime) + "}",
                             "application/json");
        return;
    }
    // Answered before the token check, so these two routes work for a signed-out client.
    if (path == "/app/mail/code" || path == "/app-user/bind/email/code") {
        response.set_content(envelope("true"), "application/json");
        return;
    }
    // Called while the mutex is free, because it locks. A missing or malformed header gives an
    // empty token, which is never in the set.
    const bool authorized = isValidAccessToken(bearer());
    if (!authorized) {
        response.status = 401;
        response.set_content(R"({"msg":"token expired"})", "application/json");
        return;
    }
    if (path == "/app-user/info" && request.method == "GET") {
        std::lock_guard lock(mutex_);
        response.set_content(envelope(userJSON), "application/json");
        return;
    }
    if (path == "/token/logout") {
        response.status = 204;
        return;
    }
    // With a valid token, an unknown path succeeds too, so a mistyped route in a test doesn't show
    // up as an error status.
    response.set_content(envelope("true"), "application/json");
}

}  // namespace mirel::account::testing
