#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Account/Service/AccountRecords.h"
#include "Mirel/Account/Service/AccountSessionStorage.h"
#include "Mirel/Account/Service/HTTPTransport.h"
#include "Mirel/Account/Service/MirelWirePayloads.h"

namespace mirel::account {

class AccountFailure;
class MirelServiceTransport;

// The signed-in credentials of one client: the access token in memory, the stored session (its
// secret in the keyring, its metadata file), the token refresh and the cached user.
//
// Threads and locks. Callers are the client's worker threads, any number at once. `mutex_`
// guards every member below it and is never held across I/O (the transport, the stores, the
// refresh lock); after each wait a decision re-checks `credentialGeneration_`, which moves on
// every sign-in, sign-out and discard, so a result of an older generation is dropped (a caller
// sees `cancelled`). At most one refresh runs per client: the first caller runs it, later ones
// wait for its result. The refresh holds the file lock "AccountSessionRefresh.lock" from before
// the stored secret is read until the rotated one is saved, so processes sharing the session
// take turns; the file lock is always taken without `mutex_` held, and `mutex_` may be taken
// while the file lock is held, never the other way round.
class MirelAccountCredentials {
public:
    enum class AuthorizationRequirement { anonymous, ifAvailable, required };

    struct SessionRefresh {
        MirelOAuthTokenPayload payload;
        StoredAccountSessionSecret secret;
    };

    // Marks a sign-in in progress until it goes out of scope: refreshes started meanwhile fail
    // as cancelled, and the one in flight is stopped.
    class Replacement {
    public:
        Replacement(const Replacement&) = delete;
        Replacement& operator=(const Replacement&) = delete;
        ~Replacement();
        std::uint64_t generation() const { return generation_; }

    private:
        friend class MirelAccountCredentials;
        Replacement(MirelAccountCredentials& credentials, std::uint64_t generation)
            : credentials_(credentials), generation_(generation) {}
        MirelAccountCredentials& credentials_;
        std::uint64_t generation_;
    };

    // A failure that means nobody is signed in any more (expired, or no stored session).
    static bool endsSession(const AccountFailure& failure);

    // `lockFolder` holds "AccountSessionRefresh.lock" (the per-user "Mirel" folder).
    MirelAccountCredentials(const MirelServiceTransport& transport,
                            std::shared_ptr<AccountSessionSecretStoring> secretStore,
                            std::shared_ptr<AccountSessionMetadataStoring> metadataStore,
                            std::filesystem::path lockFolder);
    ~MirelAccountCredentials();

    // Tokens ---------------------------------------------------------------------------------
    std::optional<std::string> token(AuthorizationRequirement requirement, std::stop_token stop);
    std::string requiredToken(std::stop_token stop);
    // A token other than `rejected`, refreshed if needed; a session ended by a sign-in or
    // sign-out meanwhile fails as cancelled.
    std::string refreshAuthorizedAccessToken(const std::optional<std::string>& rejected,
                                             std::stop_token stop);
    std::string refreshAccessToken(const std::optional<std::string>& rejected,
                                   std::stop_token stop);
    // `send` with the current token, and once more with a fresh one after a 401.
    HTTPResponse sendAuthorized(const std::function<HTTPResponse(const std::string&)>& send,
                                std::stop_token stop);
    // Called, on the caller's thread, each time the service confirms the session: a refresh it
    // granted, or a success answer to a call sent with the session's token.
    void setSessionConfirmedObserver(std::function<void()> observer);
    // Called, on the calling worker's thread, when the service refuses the signed-in session on
    // a call: a token it has just granted answered 401 again, or the refresh was refused.
    void setSessionRefusedObserver(std::function<void()> observer);

    // Generations ----------------------------------------------------------------------------
    std::uint64_t generation() const;
    bool generationMoved(std::uint64_t since) const;
    bool hasAccessToken() const;
    Replacement beginReplacement();

    // Local session --------------------------------------------------------------------------
    std::optional<StoredAccountSessionSnapshot> loadStoredSession() const;
    // Stores the session a sign-in obtained and uses its token, unless `expectedGeneration` has
    // passed (then cancelled).
    StoredAccountSessionSecret install(const MirelOAuthTokenPayload& payload,
                                       const std::optional<std::string>& email,
                                       std::optional<std::uint64_t> expectedGeneration);
    // The user a sign-in of `generation` fetched becomes the cached one (cancelled if the
    // generation has passed) and its details go into the session metadata.
    void adoptSignedInUser(const AccountUser& user, std::uint64_t generation,
                           const std::string& sessionID);
    void rememberUser(const AccountUser& user,
                      const std::optional<StoredAccountSessionSnapshot>& snapshot);
    std::optional<AccountUser> cachedUser() const;
    void clearLocalSession();
    // Removes `secret`'s stored session if it is still the stored one (or the metadata when
    // no secret was read), and forgets the session in memory.
    void clearLocalSessionIfCurrent(const std::optional<StoredAccountSessionSecret>& secret);

private:
    struct RefreshFlight;

    // Waits for the refresh another caller runs, or runs it for everyone.
    std::string awaitRefresh(RefreshFlight& flight, std::uint64_t generation, std::stop_token stop);
    std::string leadRefresh(const std::shared_ptr<RefreshFlight>& flight, std::uint64_t generation);
    std::string finishRefresh(const SessionRefresh& refresh, std::uint64_t generation);
    SessionRefresh runRefresh(std::stop_token stop) const;
    bool accountSessionMarkerMatches(const std::string& sessionID) const;
    // The in-memory token, unless the stored session moved on (then the memory is discarded).
    std::optional<std::string> currentToken(bool requireFresh,
                                            const std::optional<std::string>& rejected);
    void endReplacement(std::uint64_t generation);
    void installInMemoryLocked(const SessionRefresh& refresh);
    void installInMemory(const SessionRefresh& refresh, std::uint64_t expectedGeneration);
    void discardInMemorySession();
    void discardInMemorySessionLocked();
    void cacheAccountMetadata(const AccountUser& user, const std::string& sessionID);
    void notifySessionConfirmed() const;
    void notifySessionRefused() const;

    const MirelServiceTransport& transport_;
    const std::shared_ptr<AccountSessionSecretStoring> secretStore_;
    const std::shared_ptr<AccountSessionMetadataStoring> metadataStore_;
    const std::filesystem::path lockFolder_;

    mutable std::mutex mutex_;
    std::optional<std::string> accessToken_;
    std::optional<std::chrono::steady_clock::time_point> accessTokenExpiresAt_;
    std::optional<std::string> credentialSessionID_;
    std::optional<AccountUser> cachedUser_;
    std::shared_ptr<RefreshFlight> refreshTask_;
    std::optional<std::uint64_t> refreshTaskGeneration_;
    std::uint64_t credentialGeneration_ = 0;
    std::optional<std::uint64_t> credentialReplacementGeneration_;
    std::function<void()> sessionConfirmed_;
    std::function<void()> sessionRefused_;
};

}  // namespace mirel::account
