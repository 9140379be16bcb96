/*
 * Keeps one encoded session secret in the keyring through libsecret's synchronous calls, so a
 * caller waits until the keyring answers. The public methods take the file lock and hand results
 * out through locals captured by reference; the methods ending in Unlocked take no lock and rely
 * on the caller holding it. Look-up, store and clear must keep passing the same schema and
 * attributes, or a stored item is no longer found. Keyring errors leave as AccountFailure, except
 * in the existence check, which only picks a later failure's wording.
 */
#include "Mirel/Account/Service/SecretServiceSessionStore.h"

#include <libsecret/secret.h>

#include <memory>

#include "Mirel/Account/Service/AccountFailure.h"

namespace mirel::account {

namespace {

// With SECRET_SCHEMA_NONE the schema's name is part of the match, so renaming it, like renaming an
// attribute, hides items already stored. The entry with the null name ends the attribute list.
const SecretSchema* sessionSchema() {
    static const SecretSchema schema = {"app.mirel.desktop.AccountSession",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

constexpr const char* kKeyringAction = "确认登录钥匙串可用后重试。";

// A locked keyring may open once the user unlocks it: the only state worth retrying.
bool isRetryable(const GError* error) {
    // An error code has meaning only within its domain, so both are compared. A null error gives
    // false.
    return error != nullptr && error->domain == SECRET_ERROR &&
           error->code == SECRET_ERROR_IS_LOCKED;
}

// Frees the error on every way out, including a throw: the failure is built from it first, then
// unwinding runs the destructor. A holder must not be copied, as both copies would free the same
// error.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error != nullptr) {
            g_error_free(error);
        }
    }
};

}  // namespace

SecretServiceSessionStore::SecretServiceSessionStore(std::filesystem::path lockFolder,
                                                     std::string service, std::string account)
    : lock_(std::move(lockFolder)), service_(std::move(service)), account_(std::move(account)) {}

std::optional<StoredAccountSessionSecret> SecretServiceSessionStore::loadUnlocked() const {
    ErrorHolder holder;
    gchar* password =
        secret_password_lookup_sync(sessionSchema(), nullptr, &holder.error, "service",
                                    service_.c_str(), "account", account_.c_str(), nullptr);
    // A null password alone does not tell a missing item from a failed look-up, so the error is
    // checked first; null without an error means nothing is stored.
    if (holder.error != nullptr) {
        throw AccountFailure(AccountFailure::Code::keychainUnavailable, "无法读取安全登录状态。",
                             isRetryable(holder.error), true, std::nullopt, kKeyringAction);
    }
    if (password == nullptr) {
        return std::nullopt;
    }
    // The text is copied and libsecret's buffer freed before decoding, so the buffer does not leak
    // if decoding throws.
    std::string bytes(password);
    secret_password_free(password);
    return decodeSessionSecret(bytes);
}

bool SecretServiceSessionStore::itemExistsUnlocked() const {
    ErrorHolder holder;
    gchar* password =
        secret_password_lookup_sync(sessionSchema(), nullptr, &holder.error, "service",
                                    service_.c_str(), "account", account_.c_str(), nullptr);
    if (password == nullptr) {
        return false;
    }
    secret_password_free(password);
    return true;
}

void SecretServiceSessionStore::saveUnlocked(const StoredAccountSessionSecret& secret,
                                             bool replacingItem) const {
    const std::string bytes = encodeSessionSecret(secret);
    ErrorHolder holder;
    const gboolean stored = secret_password_store_sync(
        sessionSchema(), SECRET_COLLECTION_DEFAULT, "Mirel account session", bytes.c_str(), nullptr,
        &holder.error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (!stored || holder.error != nullptr) {
        // Storing over an existing item replaces its secret: that failure is one of updating.
        throw AccountFailure(AccountFailure::Code::keychainUnavailable,
                             replacingItem ? "无法更新安全登录状态。" : "无法保存安全登录状态。",
                             isRetryable(holder.error), true, std::nullopt, kKeyringAction);
    }
}

void SecretServiceSessionStore::deleteUnlocked() const {
    ErrorHolder holder;
    secret_password_clear_sync(sessionSchema(), nullptr, &holder.error, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    // The call's returned flag is also false when no item matched, so only the error counts:
    // clearing an absent item succeeds.
    if (holder.error != nullptr) {
        throw AccountFailure(AccountFailure::Code::keychainUnavailable, "无法清除安全登录状态。",
                             isRetryable(holder.error), true, std::nullopt, kKeyringAction);
    }
}

void SecretServiceSessionStore::save(const StoredAccountSessionSecret& secret) {
    // The existence check shares the lock with the store, so no other holder of the lock can add
    // or remove the item between them.
    lock_.withExclusiveLock([&] { saveUnlocked(secret, itemExistsUnlocked()); });
}

// If expected is A but another process has stored B meanwhile, the comparison fails, B stays and
// the result is false, as it is when nothing is stored. A keyring error throws instead.
bool SecretServiceSessionStore::replaceIfCurrent(const StoredAccountSessionSecret& next,
                                                 const StoredAccountSessionSecret& expected) {
    bool replaced = false;
    lock_.withExclusiveLock([&] {
        std::optional<StoredAccountSessionSecret> current = loadUnlocked();
        if (current && *current == expected) {
            saveUnlocked(next, true);
            replaced = true;
        }
    });
    return replaced;
}

bool SecretServiceSessionStore::deleteIfCurrent(const StoredAccountSessionSecret& expected) {
    bool deleted = false;
    lock_.withExclusiveLock([&] {
        std::optional<StoredAccountSessionSecret> current = loadUnlocked();
        if (current && *current == expected) {
            deleteUnlocked();
            deleted = true;
        }
    });
    return deleted;
}

// Removes whatever is stored without reading it, so an item that no longer decodes can still be
// cleared.
void SecretServiceSessionStore::deleteSecret() {
    lock_.withExclusiveLock([&] { deleteUnlocked(); });
}

std::optional<StoredAccountSessionSecret> SecretServiceSessionStore::load() {
    std::optional<StoredAccountSessionSecret> secret;
    // Reading takes the lock too, so it sees the item before or after a compare-and-set, not in
    // the middle of one.
    lock_.withExclusiveLock([&] { secret = loadUnlocked(); });
    return secret;
}

}  // namespace mirel::account
