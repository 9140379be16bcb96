#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "Mirel/Account/Service/AccountRecords.h"

namespace mirel::account {

// A verified community QR code as downloaded and as cached.
struct CachedCommunityQRCode {
    std::string id;
    std::string imageData;
    std::string contentType;
    std::optional<std::string> title;
    std::optional<std::string> subtitle;
    AccountTime updatedAt;
    AccountTime validUntil;
    friend bool operator==(const CachedCommunityQRCode&, const CachedCommunityQRCode&) = default;
};

// Keeps the last valid community QR code. Blocking; throws AccountFailure or file errors.
class CommunityQRCodeCaching {
public:
    virtual ~CommunityQRCodeCaching() = default;
    // The cached code when present, intact and valid at `now`; damaged or expired content is
    // removed on the way.
    virtual std::optional<CachedCommunityQRCode> load(AccountTime now) = 0;
    virtual void save(const CachedCommunityQRCode& code) = 0;
    virtual void clear() = 0;
};

// One code on disk: "metadata.json" and "qr-<sha256>.bin" in a private folder of the per-user
// caches. Everything read back is distrusted: private folders owned by the user, regular files
// without links, size caps before reading, and the image's digest checked. Calls are serialised.
class FileCommunityQRCodeCache final : public CommunityQRCodeCaching {
public:
    static constexpr std::size_t kMaximumImageBytes = 2097152;
    static constexpr std::size_t kMaximumMetadataBytes = 16384;

    // `cachesFolder` is the per-user "Mirel" caches folder; the code lives in
    // "<cachesFolder>/Account/CommunityQRCode".
    explicit FileCommunityQRCodeCache(std::filesystem::path cachesFolder);

    std::optional<CachedCommunityQRCode> load(AccountTime now) override;
    void save(const CachedCommunityQRCode& code) override;
    void clear() override;

    const std::filesystem::path& directory() const { return directory_; }

private:
    struct Metadata;
    void prepareFolders() const;
    std::optional<Metadata> readMetadata() const;
    void remove(const std::optional<Metadata>& metadata);

    std::mutex mutex_;
    std::filesystem::path cachesFolder_;
    std::filesystem::path directory_;
};

}  // namespace mirel::account
