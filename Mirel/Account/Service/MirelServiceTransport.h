#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelServiceConfiguration.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"

namespace mirel::account {

// The request primitive of the web service client: builds each request from the configuration
// (address, time-out, product headers, size limit), sends it through the transport and turns
// what went wrong on the way into an AccountFailure; decodes the service's envelope and error
// answers. Holds no credentials and no mutable state, so any thread may use it at any time.
class MirelServiceTransport {
public:
    // What a transfer that produced no HTTP answer fails with, by how it failed.
    struct TransferFailures {
        AccountFailure cancelled;
        AccountFailure tooLarge;
        AccountFailure unreachable;
    };

    MirelServiceTransport(MirelServiceConfiguration configuration,
                          std::shared_ptr<HTTPTransporting> transport);

    const MirelServiceConfiguration& configuration() const { return configuration_; }

    // A request to `url` with the method, the configured time-out and the product headers.
    HTTPRequest request(const std::string& method, const std::string& url) const;
    // Sends `request`: a call already stopped fails as cancelled; a transfer cancelled on the
    // way, oversized or failed fails as `failures` says.
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop,
                      const TransferFailures& failures) const;
    // One JSON call to `path`, whatever the status of its answer.
    HTTPResponse perform(const std::string& method, const std::string& path,
                         const QueryItems& queryItems, const std::optional<std::string>& body,
                         const std::optional<std::string>& bearerToken,
                         const std::optional<std::string>& idempotencyKey, std::stop_token stop,
                         std::int64_t maximumResponseBytes) const;
    // The OAuth token endpoint: a form of `fields` under the client's basic credential.
    MirelOAuthTokenPayload exchangeOAuthToken(const std::map<std::string, std::string>& fields,
                                              const std::optional<std::string>& requestID,
                                              std::stop_token stop) const;

    // The `data` of a successful envelope, or the status, decoding or business failure.
    static scene::JSONValue decodeEnvelope(const HTTPResponse& response);
    // The envelope's `data` as `decode` reads it; a payload it refuses is an invalid response.
    template <typename Decode>
    static auto decodeData(const HTTPResponse& response, Decode&& decode) {
        const scene::JSONValue data = decodeEnvelope(response);
        try {
            return decode(data);
        } catch (const MirelWireDecodingFailure&) {
            throw AccountFailure::invalidResponse();
        }
    }
    static AccountFailure httpFailure(const HTTPResponse& response);
    static AccountFailure businessFailure(const std::optional<std::string>& message);
    static std::optional<std::int64_t> retryAfter(const HTTPResponse& response);
    // The form body of a token exchange: fields sorted by name, each name and value encoded.
    static std::string formBody(const std::map<std::string, std::string>& fields);

private:
    const MirelServiceConfiguration configuration_;
    const std::shared_ptr<HTTPTransporting> transport_;
};

// The product header fields every request to the service carries.
const HTTPHeaders& mirelProductHeaders();

}  // namespace mirel::account
