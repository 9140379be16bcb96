#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Account/LocalAccountService.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/MirelAccountHTTPClient.h"
#include "TestSupport/TestSupport.h"

namespace mirel::account::testing {

// The secret store of the tests: one shared value behind a mutex, like the keyring item that
// every process of the user sees.
class InMemorySecretStore final : public AccountSessionSecretStoring {
public:
    void save(const StoredAccountSessionSecret& secret) override;
    bool replaceIfCurrent(const StoredAccountSessionSecret& next,
                          const StoredAccountSessionSecret& expected) override;
    bool deleteIfCurrent(const StoredAccountSessionSecret& expected) override;
    void deleteSecret() override;
    std::optional<StoredAccountSessionSecret> load() override;

    bool failDeletes = false;

private:
    std::mutex mutex_;
    std::optional<StoredAccountSessionSecret> secret_;
};

// A local service, a private "Mirel" folder and a client (more clients stand for other
// processes sharing the same stored session).
class AccountClientFixture : public ::testing::Test {
protected:
    AccountClientFixture();

    std::shared_ptr<MirelAccountHTTPClient> makeClient(double timeoutSeconds = 15) const;
    // Stores a session for a refresh token the service accepts, as a sign-in would.
    StoredAccountSessionSecret storeSession();

    LocalAccountService service;
    mirel::testing::TemporaryDirectory folder;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::shared_ptr<FileAccountSessionMetadataStore> metadata;
    std::shared_ptr<MirelAccountHTTPClient> client;
};

}  // namespace mirel::account::testing
