#pragma once

#include <filesystem>
#include <string>

#include "Mirel/Account/Service/AccountSessionStorage.h"

namespace mirel::account {

// The session secret as one item of the user's Secret Service (libsecret), found by the
// attributes service and account. The application and its helper executable use the same item;
// every operation runs under the session file lock, so a compare-and-set is one step for all
// processes of the user.
class SecretServiceSessionStore final : public AccountSessionSecretStoring {
public:
    static constexpr const char* kService = "app.mirel.desktop.account";
    static constexpr const char* kAccount = "mirel.oauth.session.v2";

    SecretServiceSessionStore(std::filesystem::path lockFolder, std::string service = kService,
                              std::string account = kAccount);

    void save(const StoredAccountSessionSecret& secret) override;
    bool replaceIfCurrent(const StoredAccountSessionSecret& next,
                          const StoredAccountSessionSecret& expected) override;
    bool deleteIfCurrent(const StoredAccountSessionSecret& expected) override;
    void deleteSecret() override;
    std::optional<StoredAccountSessionSecret> load() override;

private:
    std::optional<StoredAccountSessionSecret> loadUnlocked() const;
    // Whether an item is stored now (a failed look-up counts as none).
    bool itemExistsUnlocked() const;
    void saveUnlocked(const StoredAccountSessionSecret& secret, bool replacingItem) const;
    void deleteUnlocked() const;

    AccountSessionFileLock lock_;
    std::string service_;
    std::string account_;
};

}  // namespace mirel::account
