#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
class SSLServer;
}  // namespace httplib

namespace mirel::account::testing {

// A local HTTPS stand-in for the web service, with a test CA made at start (openssl). It keeps
// a small account backend (rotating refresh tokens, access tokens, one user) and records every
// request; a test replaces any route's behaviour with `on`.
class LocalAccountService {
public:
    struct Recorded {
        std::string method;
        std::string path;
        std::string query;
        std::multimap<std::string, std::string> headers;  // lower-case names
        std::string body;
        std::string header(const std::string& name) const;
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LocalAccountService();
    ~LocalAccountService();

    std::string baseURL() const;  // "https://127.0.0.1:<port>/api"
    std::filesystem::path certificateAuthorityFile() const;

    void on(const std::string& method, const std::string& path, Handler handler);
    std::vector<Recorded> requests() const;
    std::vector<Recorded> requestsTo(const std::string& path) const;
    void clearRequests();

    // The backend.
    std::string issueRefreshToken();  // a valid refresh token (as if signed in)
    int tokenExchangeCount() const { return tokenExchanges_.load(); }
    std::int64_t accessTokenLifetime = 3600;
    std::atomic<int> exchangeDelayMilliseconds{0};
    std::string userJSON = R"({"id":"1234567890","email":"Person@Example.com ","nickname":" Ada ",)"
                           R"("wxBound":false})";
    bool isValidAccessToken(const std::string& token) const;
    void revokeAllAccessTokens();

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    void defaultRoute(const httplib::Request& request, httplib::Response& response);

    std::filesystem::path folder_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Recorded> requests_;
    std::map<std::string, Handler> handlers_;
    std::set<std::string> refreshTokens_;
    std::set<std::string> accessTokens_;
    int counter_ = 0;
    std::atomic<int> tokenExchanges_{0};
};

std::string envelope(const std::string& dataJSON, const std::string& code = "0");

}  // namespace mirel::account::testing
