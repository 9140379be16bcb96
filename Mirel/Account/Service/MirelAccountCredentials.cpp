/*
 * Hands out the account's access token, renewing it through the stored refresh token when it is
 * missing, within a minute of expiry or refused by the service. Threads share one refresh in
 * flight, and a file lock keeps other processes from exchanging the same refresh token at the same
 * time. `mutex_` guards the in-memory state only; store access, network calls and observers run
 * outside it, so state read earlier is checked again afterwards. A generation counter moves on
 * each replacement or discard, which keeps the result of older work out of memory.
 */
#include "Mirel/Account/Service/MirelAccountCredentials.h"

#include <future>

#include "Mirel/Account/Service/AccountFailure.h"
#include "Mirel/Account/Service/AccountServiceText.h"
#include "Mirel/Account/Service/MirelServiceTransport.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/UUID.h"

namespace mirel::account {

using Code = AccountFailure::Code;

namespace {

AccountFailure refreshLockFailure() {
    return AccountFailure(Code::keychainUnavailable,
                          accountServiceText("account.service.refreshLockFailed"), true, true,
                          std::nullopt, accountServiceText("account.service.closeOtherProcesses"));
}

// "AccountSessionRefresh.lock": held from before the stored secret is read until the rotated
// one is persisted, so processes sharing the session exchange the refresh token one at a time.
support::FileLock lockRefresh(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder made here is private to the user (0700); an existing one is left as it is.
    if (std::filesystem::create_directories(folder, error)) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    // Something other than a folder at this path fails here too, not only an error from the calls
    // above.
    if (error || !std::filesystem::is_directory(folder)) {
        throw refreshLockFailure();
    }
    try {
        return support::FileLock::acquireExclusive(folder / "AccountSessionRefresh.lock");
    } catch (const support::FileOperationFailure&) {
        // Translated because the callers above catch `AccountFailure` to decide what a failed
        // refresh means.
        throw refreshLockFailure();
    }
}

}  // namespace

// One refresh shared by the thread that runs it and those that wait. It is held by `shared_ptr`,
// so waiters can still read the outcome after `refreshTask_` has been reset or replaced.
struct MirelAccountCredentials::RefreshFlight {
    std::stop_source stop;
    std::promise<SessionRefresh> promise;
    // Must stay declared after `promise`: members are initialised in declaration order, and this
    // one is made from it.
    std::shared_future<SessionRefresh> future = promise.get_future().share();
};

// Separates failures that leave no usable session from the rest. A lock failure, for one, is not
// in this group, so it neither counts as signed out nor becomes a missing token in `token`.
bool MirelAccountCredentials::endsSession(const AccountFailure& failure) {
    return failure.code == Code::sessionExpired || failure.code == Code::loginRequired;
}

// Lifts the block on refreshes however the replacement ends, by success or by exception.
MirelAccountCredentials::Replacement::~Replacement() {
    credentials_.endReplacement(generation_);
}

MirelAccountCredentials::MirelAccountCredentials(
    const MirelServiceTransport& transport,
    std::shared_ptr<AccountSessionSecretStoring> secretStore,
    std::shared_ptr<AccountSessionMetadataStoring> metadataStore, std::filesystem::path lockFolder)
    : transport_(transport),
      secretStore_(std::move(secretStore)),
      metadataStore_(std::move(metadataStore)),
      lockFolder_(std::move(lockFolder)) {}

MirelAccountCredentials::~MirelAccountCredentials() = default;

// Tokens -------------------------------------------------------------------------------------

std::optional<std::string> MirelAccountCredentials::token(AuthorizationRequirement requirement,
                                                          std::stop_token stop) {
    switch (requirement) {
        case AuthorizationRequirement::anonymous:
            return std::nullopt;
        case AuthorizationRequirement::required:
            return requiredToken(stop);
        case AuthorizationRequirement::ifAvailable:
            try {
                return requiredToken(stop);
            } catch (const AccountFailure& failure) {
                // Only the lack of a session lets the call go on without a token; other failures
                // reach the caller, so a passing fault does not silently turn the request
                // anonymous.
                if (endsSession(failure)) {
                    return std::nullopt;
                }
                throw;
            }
    }
    return std::nullopt;
}

// Compares with the metadata on disk, so a sign-out or new sign-in by another process also
// invalidates the token held here. Unreadable metadata counts as a mismatch: the token in memory
// is dropped and the next refresh starts from the stored secret.
bool MirelAccountCredentials::accountSessionMarkerMatches(const std::string& sessionID) const {
    try {
        std::optional<StoredAccountSessionMetadata> metadata = metadataStore_->loadCurrent();
        return metadata && metadata->sessionID == sessionID;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns the token in memory if it may still be used, else nothing. With `requireFresh` it must
// not be close to expiry; without it, it only has to differ from `rejected`, which shows that
// another thread has already renewed it.
std::optional<std::string> MirelAccountCredentials::currentToken(
    bool requireFresh, const std::optional<std::string>& rejected) {
    std::optional<std::string> token;
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        token = accessToken_;
        sessionID = credentialSessionID_;
    }
    if (!token || !sessionID) {
        return std::nullopt;
    }
    // Reads the disk, hence outside the lock; the copies taken above are compared with the members
    // again below.
    const bool matches = accountSessionMarkerMatches(*sessionID);
    std::lock_guard lock(mutex_);
    if (!matches) {
        // Another thread may have installed a new session during the disk read; that one must not
        // be discarded for the old one's mismatch.
        if (credentialSessionID_ == sessionID) {
            discardInMemorySessionLocked();
        }
        return std::nullopt;
    }
    if (requireFresh) {
        // The margin keeps a token from expiring on its way to the service: with 61 seconds left
        // it is returned, with 60 or fewer it is refreshed. A token without a known expiry counts
        // as fresh.
        if (accessToken_ == token &&
            (!accessTokenExpiresAt_ || *accessTokenExpiresAt_ - std::chrono::steady_clock::now() >
                                           std::chrono::seconds(60))) {
            return token;
        }
    } else if (accessToken_ && accessToken_ != rejected) {
        return accessToken_;
    }
    return std::nullopt;
}

std::string MirelAccountCredentials::requiredToken(std::stop_token stop) {
    if (std::optional<std::string> token = currentToken(true, std::nullopt)) {
        return *token;
    }
    return refreshAuthorizedAccessToken(std::nullopt, stop);
}

std::string MirelAccountCredentials::refreshAuthorizedAccessToken(
    const std::optional<std::string>& rejected, std::stop_token stop) {
    // Taken before the refresh, so that a failure can be matched to the session it began with.
    const std::uint64_t before = generation();
    try {
        return refreshAccessToken(rejected, stop);
    } catch (const AccountFailure& failure) {
        // The session that ended is no longer the current one. Reporting it as expired would make
        // the caller treat the new session as refused, so the call counts as cancelled.
        if (endsSession(failure) && generationMoved(before)) {
            throw AccountFailure::cancelled();
        }
        throw;
    }
}

// Runs `send` once, and a second time with a renewed token after a 401, so `send` must be
// repeatable. The observers may run more than once per call: 401, a refresh and then 200 can
// confirm the session both in `leadRefresh` and here.
HTTPResponse MirelAccountCredentials::sendAuthorized(
    const std::function<HTTPResponse(const std::string&)>& send, std::stop_token stop) {
    HTTPResponse response;
    try {
        const std::string token = requiredToken(stop);
        response = send(token);
        if (response.status == 401) {
            // Passing the refused token on lets the refresh step return a newer one that another
            // thread has obtained, without a second exchange.
            response = send(refreshAuthorizedAccessToken(token, stop));
            // The token the service has just granted is refused too.
            if (response.status == 401) {
                notifySessionRefused();
            }
        }
    } catch (const AccountFailure& failure) {
        // A refused refresh; a missing session (`loginRequired`) is no refusal.
        if (failure.code == Code::sessionExpired) {
            notifySessionRefused();
        }
        throw;
    }
    // Only success confirms the session; a 500, for example, says nothing about the token and is
    // returned without notice to either observer.
    if (response.status >= 200 && response.status <= 299) {
        notifySessionConfirmed();
    }
    return response;
}

void MirelAccountCredentials::setSessionConfirmedObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    sessionConfirmed_ = std::move(observer);
}

void MirelAccountCredentials::setSessionRefusedObserver(std::function<void()> observer) {
    std::lock_guard lock(mutex_);
    sessionRefused_ = std::move(observer);
}

void MirelAccountCredentials::notifySessionRefused() const {
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it is called without the lock. The mutex is not recursive, and an
        // observer that calls back into this object would otherwise deadlock.
        observer = sessionRefused_;
    }
    if (observer) {
        observer();
    }
}

void MirelAccountCredentials::notifySessionConfirmed() const {
    std::function<void()> observer;
    {
        std::lock_guard lock(mutex_);
        observer = sessionConfirmed_;
    }
    if (observer) {
        observer();
    }
}

std::string MirelAccountCredentials::refreshAccessToken(const std::optional<std::string>& rejected,
                                                        std::stop_token stop) {
    // A request refused with an old token may arrive after the refresh is done; it then takes the
    // new token instead of spending another refresh token.
    if (rejected) {
        if (std::optional<std::string> token = currentToken(false, rejected)) {
            return *token;
        }
    }

    std::shared_ptr<RefreshFlight> flight;
    std::uint64_t generation = 0;
    bool joining = false;
    {
        std::lock_guard lock(mutex_);
        generation = credentialGeneration_;
        // While a sign-in or similar replacement is under way, a refresh of the old session could
        // overwrite the new one, so none may start.
        if (credentialReplacementGeneration_) {
            throw AccountFailure::cancelled();
        }
        if (refreshTask_) {
            flight = refreshTask_;
            generation = refreshTaskGeneration_.value_or(generation);
            joining = true;
        } else {
            // Registered under the same lock as the check above, so two threads cannot both become
            // the leader.
            flight = std::make_shared<RefreshFlight>();
            refreshTask_ = flight;
            refreshTaskGeneration_ = generation;
        }
    }

    // The leader's own `stop` is not passed on: cancelling the caller that happened to start the
    // refresh must not fail the others waiting for it.
    return joining ? awaitRefresh(*flight, generation, stop) : leadRefresh(flight, generation);
}

std::string MirelAccountCredentials::awaitRefresh(RefreshFlight& flight, std::uint64_t generation,
                                                  std::stop_token stop) {
    // A future cannot be woken by a stop token, so the wait is cut into 20 ms steps. Stopping ends
    // this caller's wait only; the refresh goes on.
    while (flight.future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (stop.stop_requested()) {
            throw AccountFailure::cancelled();
        }
    }
    try {
        return finishRefresh(flight.future.get(), generation);
    } catch (const AccountFailure&) {
        // The shared failure belongs to a session that has since been replaced or discarded.
        if (generationMoved(generation)) {
            throw AccountFailure::cancelled();
        }
        throw;
    }
}

std::string MirelAccountCredentials::leadRefresh(const std::shared_ptr<RefreshFlight>& flight,
                                                 std::uint64_t generation) {
    // The starter runs the refresh on its own thread; its stop source belongs to the flight
    // (a credential replacement or a discard cancels it), not to the starting caller.
    std::optional<SessionRefresh> result;
    std::exception_ptr failure;
    try {
        result = runRefresh(flight->stop.get_token());
        // Waiters wake from here on, possibly before this thread has installed the token below;
        // `finishRefresh` copes with either order.
        flight->promise.set_value(*result);
    } catch (...) {
        failure = std::current_exception();
        // The promise must be settled on failure too, and with the real error, which each waiter
        // then receives from `get`.
        flight->promise.set_exception(failure);
    }

    {
        std::lock_guard lock(mutex_);
        // After a replacement or discard the members may be empty or hold a newer flight, which
        // must stay registered.
        if (refreshTaskGeneration_ == generation && refreshTask_ == flight) {
            refreshTask_.reset();
            refreshTaskGeneration_.reset();
        }
        if (failure) {
            if (generation != credentialGeneration_) {
                throw AccountFailure::cancelled();
            }
            std::rethrow_exception(failure);
        }
        // The exchange succeeded, but for a session that is no longer current, so its token is
        // neither installed nor returned.
        if (generation != credentialGeneration_ || credentialReplacementGeneration_) {
            throw AccountFailure::cancelled();
        }
        installInMemoryLocked(*result);
    }
    // Reported by the leader alone, so one refresh gives one notice here however many callers
    // joined it.
    notifySessionConfirmed();
    return result->payload.accessToken;
}

std::string MirelAccountCredentials::finishRefresh(const SessionRefresh& refresh,
                                                   std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        if (generation != credentialGeneration_ || credentialReplacementGeneration_) {
            throw AccountFailure::cancelled();
        }
        // The leader was faster. Installing again would count the token's lifetime from a later
        // moment and make it look valid for longer.
        if (accessToken_ == refresh.payload.accessToken &&
            credentialSessionID_ == refresh.secret.sessionID) {
            return *accessToken_;
        }
    }
    installInMemory(refresh, generation);
    return refresh.payload.accessToken;
}

MirelAccountCredentials::SessionRefresh MirelAccountCredentials::runRefresh(
    std::stop_token stop) const {
    // Taken before the secret is read: a process that waited here then finds the token rotated by
    // the previous holder, not the one already used up. It is released on return, after the new
    // secret is stored.
    const support::FileLock refreshLock = lockRefresh(lockFolder_);
    // Waiting for the lock may have taken a while; a refresh cancelled meanwhile must not use up
    // the refresh token.
    if (stop.stop_requested()) {
        throw AccountFailure::cancelled();
    }
    std::optional<StoredAccountSessionSnapshot> stored = loadStoredSession();
    if (!stored) {
        throw AccountFailure::loginRequired();
    }
    MirelOAuthTokenPayload payload = transport_.exchangeOAuthToken(
        {{"grant_type", "refresh_token"}, {"refresh_token", stored->secret.refreshToken}},
        std::nullopt, stop);
    StoredAccountSessionSecret secret =
        persistAccountSessionRefresh(payload, stored->secret, *secretStore_);
    return SessionRefresh{std::move(payload), std::move(secret)};
}

// Generations ----------------------------------------------------------------------------------

std::uint64_t MirelAccountCredentials::generation() const {
    std::lock_guard lock(mutex_);
    return credentialGeneration_;
}

bool MirelAccountCredentials::generationMoved(std::uint64_t since) const {
    std::lock_guard lock(mutex_);
    return credentialGeneration_ != since;
}

bool MirelAccountCredentials::hasAccessToken() const {
    std::lock_guard lock(mutex_);
    return accessToken_.has_value();
}

// Makes running refreshes obsolete and blocks new ones until the returned object is destroyed. At
// generation 4 it moves to 5 and blocks under 5; a refresh begun at 4 then sees the difference and
// ends as cancelled. The access token in memory stays until a new one is installed or the session
// discarded.
MirelAccountCredentials::Replacement MirelAccountCredentials::beginReplacement() {
    std::lock_guard lock(mutex_);
    ++credentialGeneration_;
    if (refreshTask_) {
        refreshTask_->stop.request_stop();
    }
    refreshTask_.reset();
    refreshTaskGeneration_.reset();
    credentialReplacementGeneration_ = credentialGeneration_;
    return Replacement(*this, credentialGeneration_);
}

void MirelAccountCredentials::endReplacement(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // A later replacement may have begun: ending number 5 must not lift the block set by number 6.
    if (credentialReplacementGeneration_ == generation) {
        credentialReplacementGeneration_.reset();
    }
}

// Local session --------------------------------------------------------------------------------

std::optional<StoredAccountSessionSnapshot> MirelAccountCredentials::loadStoredSession() const {
    return loadStoredAccountSession(*secretStore_, *metadataStore_);
}

StoredAccountSessionSecret MirelAccountCredentials::install(
    const MirelOAuthTokenPayload& payload, const std::optional<std::string>& email,
    std::optional<std::uint64_t> expectedGeneration) {
    // Without an expected generation the install is unconditional, and this is false throughout.
    auto passed = [&] { return expectedGeneration && generationMoved(*expectedGeneration); };
    if (passed()) {
        throw AccountFailure::cancelled();
    }
    // Without a refresh token the session could not be renewed once the access token runs out, so
    // nothing is stored.
    if (payload.accessToken.empty() || !payload.refreshToken || payload.refreshToken->empty()) {
        throw AccountFailure::invalidResponse(
            accountServiceText("account.service.noLastingSession"));
    }
    // The fresh session ID links secret, metadata and in-memory token, which is how a later
    // mismatch between them is noticed.
    const StoredAccountSessionSecret secret{*payload.refreshToken, support::makeUUIDString()};
    secretStore_->save(secret);
    try {
        metadataStore_->save({1, secret.sessionID, std::nullopt, email, std::nullopt});
    } catch (const std::exception&) {
        // The metadata is repaired on the next load of the stored session.
    }
    // Checked again, since the session may have been replaced or discarded while the stores were
    // written without the lock.
    if (passed()) {
        throw AccountFailure::cancelled();
    }
    installInMemory({payload, secret}, expectedGeneration.value_or(generation()));
    return secret;
}

// The caller holds `mutex_` and has checked the generation.
void MirelAccountCredentials::installInMemoryLocked(const SessionRefresh& refresh) {
    accessToken_ = refresh.payload.accessToken;
    // Cleared first, so a token without a stated lifetime does not inherit the expiry of the one
    // before.
    accessTokenExpiresAt_.reset();
    if (refresh.payload.expiresIn) {
        // The steady clock is unaffected by changes to the system time. A lifetime of 3600 is
        // reused for about 3540 seconds because of the margin in `currentToken`; a negative one
        // counts as 0, so the next request refreshes.
        accessTokenExpiresAt_ =
            std::chrono::steady_clock::now() +
            std::chrono::seconds(std::max<std::int64_t>(0, *refresh.payload.expiresIn));
    }
    credentialSessionID_ = refresh.secret.sessionID;
}

void MirelAccountCredentials::installInMemory(const SessionRefresh& refresh,
                                              std::uint64_t expectedGeneration) {
    std::lock_guard lock(mutex_);
    // An outdated result is dropped without an error.
    if (expectedGeneration == credentialGeneration_) {
        installInMemoryLocked(refresh);
    }
}

void MirelAccountCredentials::discardInMemorySession() {
    std::lock_guard lock(mutex_);
    discardInMemorySessionLocked();
}

// The caller holds `mutex_`. Moving the generation keeps a refresh still running from bringing the
// session back, and a replacement in progress loses its claim as well.
void MirelAccountCredentials::discardInMemorySessionLocked() {
    ++credentialGeneration_;
    accessToken_.reset();
    accessTokenExpiresAt_.reset();
    credentialSessionID_.reset();
    cachedUser_.reset();
    if (refreshTask_) {
        refreshTask_->stop.request_stop();
    }
    refreshTask_.reset();
    refreshTaskGeneration_.reset();
    credentialReplacementGeneration_.reset();
}

void MirelAccountCredentials::clearLocalSession() {
    std::optional<StoredAccountSessionSecret> secret;
    try {
        // Read before deletion, because its session ID selects the metadata to delete; if it
        // cannot be read, the ID in memory serves instead.
        secret = secretStore_->load();
    } catch (const std::exception&) {
        secret.reset();
    }
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        sessionID = secret ? std::optional(secret->sessionID) : credentialSessionID_;
        discardInMemorySessionLocked();
    }
    // A failure here reaches the caller, with the session in memory already gone; failing to
    // delete the metadata below is tolerated.
    secretStore_->deleteSecret();
    if (sessionID) {
        try {
            metadataStore_->deleteIfSessionID(*sessionID);
        } catch (const std::exception&) {
        }
    }
}

// Clears the session the caller found to be over, unless a different one has been stored since.
// Without a secret, it removes leftover metadata and the state in memory.
void MirelAccountCredentials::clearLocalSessionIfCurrent(
    const std::optional<StoredAccountSessionSecret>& secret) {
    if (secret) {
        if (secretStore_->deleteIfCurrent(*secret)) {
            try {
                metadataStore_->deleteIfSessionID(secret->sessionID);
            } catch (const std::exception&) {
            }
            discardInMemorySession();
            return;
        }
        // The stored secret is no longer the given one. Memory is kept if it belongs to what is
        // stored now: with B stored, an A in memory is discarded and a B stays.
        std::optional<StoredAccountSessionSecret> current = secretStore_->load();
        std::lock_guard lock(mutex_);
        const std::optional<std::string> currentID =
            current ? std::optional(current->sessionID) : std::nullopt;
        if (currentID != credentialSessionID_) {
            discardInMemorySessionLocked();
        }
        return;
    }
    std::optional<StoredAccountSessionMetadata> metadata;
    try {
        metadata = metadataStore_->loadCurrent();
    } catch (const std::exception&) {
        metadata.reset();
    }
    if (metadata) {
        try {
            metadataStore_->deleteIfSessionID(metadata->sessionID);
        } catch (const std::exception&) {
        }
    }
    discardInMemorySession();
}

void MirelAccountCredentials::cacheAccountMetadata(const AccountUser& user,
                                                   const std::string& sessionID) {
    {
        std::lock_guard lock(mutex_);
        // The user was fetched for a session that is no longer the one in memory; saving would
        // label the new session with the old account.
        if (credentialSessionID_ != sessionID) {
            return;
        }
    }
    std::optional<std::string> email;
    if (user.email && !user.email->empty()) {
        email = user.email;
    }
    // The metadata is only a convenience copy here, so a failed save does not fail the call.
    try {
        metadataStore_->save({1, sessionID, user.id, email, user.displayName});
    } catch (const std::exception&) {
    }
}

void MirelAccountCredentials::adoptSignedInUser(const AccountUser& user, std::uint64_t generation,
                                                const std::string& sessionID) {
    {
        std::lock_guard lock(mutex_);
        // Keeps a sign-in that was overtaken by another replacement or a discard from caching its
        // user.
        if (credentialGeneration_ != generation) {
            throw AccountFailure::cancelled();
        }
        cachedUser_ = user;
    }
    cacheAccountMetadata(user, sessionID);
}

std::optional<AccountUser> MirelAccountCredentials::cachedUser() const {
    std::lock_guard lock(mutex_);
    return cachedUser_;
}

void MirelAccountCredentials::rememberUser(
    const AccountUser& user, const std::optional<StoredAccountSessionSnapshot>& snapshot) {
    std::optional<std::string> sessionID;
    {
        std::lock_guard lock(mutex_);
        cachedUser_ = user;
        // Read under the same lock as the user is stored, so no discard can fall between the two.
        sessionID = credentialSessionID_;
    }
    if (!sessionID && snapshot) {
        sessionID = snapshot->secret.sessionID;
    }
    if (sessionID) {
        cacheAccountMetadata(user, *sessionID);
    }
}

}  // namespace mirel::account
