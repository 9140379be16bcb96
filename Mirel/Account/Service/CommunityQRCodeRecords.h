#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::account {

enum class CommunityQRCodeSource { network, lastValidCache };
// "network", "last_valid_cache"; back by exact match only.
std::string_view toString(CommunityQRCodeSource source);
std::optional<CommunityQRCodeSource> communityQRCodeSourceFromString(std::string_view text);

// The community group's QR code as the account sheet shows it.
struct CommunityQRCode {
    std::string id;
    std::string imageData;
    std::string contentType;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    AccountTime updatedAt;
    AccountTime validUntil;
    CommunityQRCodeSource source = CommunityQRCodeSource::network;

    friend bool operator==(const CommunityQRCode&, const CommunityQRCode&) = default;
    std::size_t hash() const;

    // Keys are the field names; bytes as base64, dates as ISO 8601 with fractions; absent
    // optionals left out. Throws scene::JSONDecodingFailure.
    static CommunityQRCode fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct LoadCommunityQRCodeResult {
    bool isEnabled = false;
    std::optional<CommunityQRCode> qrCode;
    AccountTime fetchedAt;

    friend bool operator==(const LoadCommunityQRCodeResult&,
                           const LoadCommunityQRCodeResult&) = default;
    std::size_t hash() const;

    static LoadCommunityQRCodeResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

struct LoadCommunityQRCodeRequest {
    // Lets a failed load answer with the last valid cached code.
    bool allowsCachedFallback = true;
};

// Loads the published community QR code (no sign-in needed). Blocking; throws AccountFailure.
class CommunityQRCodeServicing {
public:
    virtual ~CommunityQRCodeServicing() = default;
    virtual LoadCommunityQRCodeResult loadQRCode(const LoadCommunityQRCodeRequest& request,
                                                 std::stop_token stop) = 0;
};

// What the account model reaches the community code through.
struct CommunityUseCases {
    std::shared_ptr<CommunityQRCodeServicing> service;
};

}  // namespace mirel::account
