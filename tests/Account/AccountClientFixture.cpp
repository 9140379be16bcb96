/*
 * Supplies the in-memory secret store and the wiring that the account tests share. Clients built
 * by makeClient use the same local service, secret store, metadata store and folder, so a session
 * saved through one is visible to the others. storeSession fills both stores under one session ID.
 */
#include "Account/AccountClientFixture.h"

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Support/UUID.h"

namespace mirel::account::testing {

void InMemorySecretStore::save(const StoredAccountSessionSecret& secret) {
    std::lock_guard lock(mutex_);
    secret_ = secret;
}

// Compare and swap under one lock: a client that refreshed from an outdated secret gets false and
// can't overwrite a newer session. An empty store differs from any expected value, so it returns
// false too.
bool InMemorySecretStore::replaceIfCurrent(const StoredAccountSessionSecret& next,
                                           const StoredAccountSessionSecret& expected) {
    std::lock_guard lock(mutex_);
    if (secret_ != expected) {
        return false;
    }
    secret_ = next;
    return true;
}

// Removes the secret if it is still the expected one, so a session stored in the meantime
// survives.
bool InMemorySecretStore::deleteIfCurrent(const StoredAccountSessionSecret& expected) {
    std::lock_guard lock(mutex_);
    if (secret_ != expected) {
        return false;
    }
    secret_.reset();
    return true;
}

void InMemorySecretStore::deleteSecret() {
    std::lock_guard lock(mutex_);
    if (failDeletes) {
        throw AccountFailure(AccountFailure::Code::keychainUnavailable, "无法清除安全登录状态。",
                             false);
    }
    secret_.reset();
}

std::optional<StoredAccountSessionSecret> InMemorySecretStore::load() {
    std::lock_guard lock(mutex_);
    return secret_;
}

// The metadata store needs the folder, which is declared earlier and so already exists; the client
// comes last because it takes both stores.
AccountClientFixture::AccountClientFixture()
    : metadata(std::make_shared<FileAccountSessionMetadataStore>(folder.path() / "Mirel")) {
    client = makeClient();
}

std::shared_ptr<MirelAccountHTTPClient> AccountClientFixture::makeClient(
    double timeoutSeconds) const {
    MirelServiceConfiguration configuration(service.baseURL(), "mirel", "abc", timeoutSeconds,
                                            MirelServiceEndpoints{});
    return std::make_shared<MirelAccountHTTPClient>(
        configuration, std::make_shared<CurlHTTPTransport>(service.certificateAuthorityFile()),
        secrets, metadata, folder.path() / "Mirel");
}

// No access token is stored, so a client's first authorised call has to exchange the refresh
// token. Each call creates a new session ID.
StoredAccountSessionSecret AccountClientFixture::storeSession() {
    StoredAccountSessionSecret secret{service.issueRefreshToken(), support::makeUUIDString()};
    secrets->save(secret);
    metadata->save(StoredAccountSessionMetadata::minimal(secret.sessionID));
    return secret;
}

}  // namespace mirel::account::testing
