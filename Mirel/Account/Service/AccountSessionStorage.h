#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace mirel::account {

// The refresh token and the local session identifier, kept as one secret.
struct StoredAccountSessionSecret {
    std::string refreshToken;
    std::string sessionID;  // canonical upper-case UUID text
    friend bool operator==(const StoredAccountSessionSecret&,
                           const StoredAccountSessionSecret&) = default;
};

// The non-secret facts about the session, in "AccountSessionMetadata.v1.json".
struct StoredAccountSessionMetadata {
    std::int64_t formatVersion = 1;
    std::string sessionID;
    std::optional<std::string> accountID;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    friend bool operator==(const StoredAccountSessionMetadata&,
                           const StoredAccountSessionMetadata&) = default;

    static StoredAccountSessionMetadata minimal(const std::string& sessionID) {
        return {1, sessionID, std::nullopt, std::nullopt, std::nullopt};
    }
};

struct StoredAccountSessionSnapshot {
    StoredAccountSessionSecret secret;
    StoredAccountSessionMetadata metadata;
};

// A file of the metadata store that may not be trusted: a link, another owner, too large or
// not what it claims to be. Callers mostly treat it as "no file".
class AccountSessionFileError : public std::runtime_error {
public:
    enum class Kind { noPermission, tooLarge, corrupt, writeFailed };
    AccountSessionFileError(Kind kind, const std::string& what)
        : std::runtime_error(what), kind(kind) {}
    Kind kind;
};

// Where the secret lives. Every operation runs under the session file lock and throws
// AccountFailure (keychainUnavailable, sessionExpired) on trouble.
class AccountSessionSecretStoring {
public:
    virtual ~AccountSessionSecretStoring() = default;
    virtual void save(const StoredAccountSessionSecret& secret) = 0;
    // Writes `next` only while the stored secret equals `expected`; answers whether it wrote.
    virtual bool replaceIfCurrent(const StoredAccountSessionSecret& next,
                                  const StoredAccountSessionSecret& expected) = 0;
    virtual bool deleteIfCurrent(const StoredAccountSessionSecret& expected) = 0;
    virtual void deleteSecret() = 0;  // a missing secret is no failure
    virtual std::optional<StoredAccountSessionSecret> load() = 0;
};

class AccountSessionMetadataStoring {
public:
    virtual ~AccountSessionMetadataStoring() = default;
    virtual void save(const StoredAccountSessionMetadata& metadata) = 0;
    virtual void deleteIfSessionID(const std::string& sessionID) = 0;
    virtual std::optional<StoredAccountSessionMetadata> loadCurrent() = 0;
};

// The cross-process lock "AccountSession.lock" in `folder` (created 0700 when missing): every
// single store operation runs inside one holding of it. Not re-entrant. A lock file that is a
// link, has a second hard link, belongs to another user or is not a regular file is refused
// with AccountFailure keychainUnavailable "无法安全协调登录状态。".
class AccountSessionFileLock {
public:
    explicit AccountSessionFileLock(std::filesystem::path folder);
    void withExclusiveLock(const std::function<void()>& body) const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// The metadata file store: private folder, regular file owned by the user, 64 KiB cap, atomic
// writes with mode 0600.
class FileAccountSessionMetadataStore final : public AccountSessionMetadataStoring {
public:
    static constexpr const char* kFileName = "AccountSessionMetadata.v1.json";
    static constexpr std::size_t kMaximumBytes = 65536;

    explicit FileAccountSessionMetadataStore(std::filesystem::path folder);
    void save(const StoredAccountSessionMetadata& metadata) override;
    void deleteIfSessionID(const std::string& sessionID) override;
    std::optional<StoredAccountSessionMetadata> loadCurrent() override;

    const std::filesystem::path& fileURL() const { return file_; }

private:
    std::optional<StoredAccountSessionMetadata> loadUnlocked() const;
    AccountSessionFileLock lock_;
    std::filesystem::path file_;
};

// The JSON form of the secret and of the metadata (the metadata decoder applies the limits).
std::string encodeSessionSecret(const StoredAccountSessionSecret& secret);
StoredAccountSessionSecret decodeSessionSecret(std::string_view bytes);  // throws AccountFailure
std::string encodeSessionMetadata(const StoredAccountSessionMetadata& metadata);
StoredAccountSessionMetadata decodeSessionMetadata(std::string_view bytes);

// The stored session, with the metadata repaired to name the secret's session.
std::optional<StoredAccountSessionSnapshot> loadStoredAccountSession(
    AccountSessionSecretStoring& secrets, AccountSessionMetadataStoring& metadata);

struct MirelOAuthTokenPayload;

// Stores a rotated refresh token after a refresh grant; answers the secret now in force.
// Throws AccountFailure invalidResponse (no usable tokens) or cancelled (changed elsewhere).
StoredAccountSessionSecret persistAccountSessionRefresh(const MirelOAuthTokenPayload& payload,
                                                        const StoredAccountSessionSecret& current,
                                                        AccountSessionSecretStoring& secrets);

}  // namespace mirel::account
