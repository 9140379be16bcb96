#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Account/Service/CommunityQRCodeRecords.h"
#include "Mirel/Account/Service/FileCommunityQRCodeCache.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::account {

class HTTPTransporting;
class MirelAccountHTTPClient;

// The service's description of the community QR code ("imageUrl" spelled so).
struct MirelCommunityQRCodePayload {
    bool enabled = false;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    std::optional<std::string> imageURL;
    std::optional<std::string> checksum;
    std::optional<std::string> updatedAt;
    std::optional<std::string> expiresAt;
    static MirelCommunityQRCodePayload fromJSON(const scene::JSONValue& data);
};

// Loads the community QR code without a sign-in: the description through the account client,
// the image over HTTPS with a 2 MiB cap counted while it streams, checked for its media type,
// its single image of 1-4096 pixels a side and its SHA-256. The last valid code is cached and
// stands in after a failure while the service has not switched the code off.
class MirelCommunityQRCodeService final : public CommunityQRCodeServicing {
public:
    static constexpr std::size_t kMaximumImageBytes = 2097152;

    MirelCommunityQRCodeService(std::shared_ptr<MirelAccountHTTPClient> client,
                                std::shared_ptr<HTTPTransporting> transport,
                                std::shared_ptr<CommunityQRCodeCaching> cache);

    LoadCommunityQRCodeResult loadQRCode(const LoadCommunityQRCodeRequest& request,
                                         std::stop_token stop) override;

    bool communityFallbackAllowed() const { return fallbackAllowed_.load(); }

    // Throws the bad-size failure unless the bytes hold exactly one image of 1-4096 pixels a side.
    static void validateCommunityImage(const std::string& bytes);

private:
    CachedCommunityQRCode downloadCommunityQRCode(const MirelCommunityQRCodePayload& payload,
                                                  AccountTime now, std::stop_token stop);

    std::shared_ptr<MirelAccountHTTPClient> client_;
    std::shared_ptr<HTTPTransporting> transport_;
    std::shared_ptr<CommunityQRCodeCaching> cache_;
    std::atomic<bool> fallbackAllowed_{true};
};

}  // namespace mirel::account
