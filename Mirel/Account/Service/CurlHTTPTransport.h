#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Account/Service/HTTPTransport.h"

namespace mirel::account {

// HTTP through libcurl: one easy handle per transfer, peers verified against the system's
// certificate store or the given CA bundle, proxies from the usual environment variables.
class CurlHTTPTransport final : public HTTPTransporting {
public:
    explicit CurlHTTPTransport(std::optional<std::filesystem::path> certificateAuthorities = {});

    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) override;
    void stream(const HTTPRequest& request, HTTPStreamReceiver& receiver,
                std::stop_token stop) override;

private:
    std::optional<std::filesystem::path> certificateAuthorities_;
};

}  // namespace mirel::account
