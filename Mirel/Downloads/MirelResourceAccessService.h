#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Mirel/Downloads/ResourceAccessServicing.h"

namespace mirel::account {
class MirelAccountHTTPClient;
struct HTTPResponse;
}  // namespace mirel::account

namespace mirel::downloads {

// The resource calls of the web service, made through the one account client (its request core,
// tokens, single-flight renewal and envelope reading). A 401 to a request sent with a token is
// followed by one renewal and one resend; the catalog falls back to a guest's request when the
// sign-in has lapsed, so a lapsed session still sees what a guest sees.
class MirelResourceAccessService final : public ResourceAccessServicing {
public:
    static constexpr std::int64_t kMaximumPreviewBytes = 20971520;

    explicit MirelResourceAccessService(std::shared_ptr<account::MirelAccountHTTPClient> client);

    ResourceAccessCatalogSnapshot loadResourceAccessCatalog(std::stop_token stop) override;
    ResourceAccessServiceAuthorizationDecision authorizeResourceAccess(
        const ResourceAccessAuthorizationRequest& request, std::stop_token stop) override;
    ResourceDownloadGrant redeemResourceDownload(const std::string& resourceCode,
                                                 const std::string& downloadCredential,
                                                 std::stop_token stop) override;
    std::string loadResourcePreview(const std::string& path, std::stop_token stop) override;

    // The resource code rule of the catalog (ResourceAccessValidation::resourceCodeIsSafe): at
    // most 128 characters, no "..", only letters, marks and digits of any script and "-", "_",
    // ".".
    static bool resourceCodeIsValidForDownload(std::string_view code);
    // The bytes when not empty, at most 20 MiB and of an "image/" content type; otherwise the
    // unrecognised-data failure.
    static std::string validatedResourcePreview(std::string body,
                                                const std::optional<std::string>& contentType);

private:
    std::shared_ptr<account::MirelAccountHTTPClient> client_;
};

}  // namespace mirel::downloads
